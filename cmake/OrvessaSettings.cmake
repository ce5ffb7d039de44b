# Deployment settings. Their defaults describe the local demo project that
# localcloud serves, so a fresh checkout runs with no configuration.
set(ORVESSA_COMPANY_NAME "Orvessa Accounting" CACHE STRING "CompanyName of the version block; names the preferences folder")
set(ORVESSA_PRODUCT_NAME "Orvessa" CACHE STRING "ProductName of the version block; names the preferences folder")
set(ORVESSA_LEGAL_COPYRIGHT "Copyright (C) 2026 Orvessa Accounting" CACHE STRING "LegalCopyright of the version block")

set(ORVESSA_CLOUD_API_KEY "demo-api-key" CACHE STRING "Cloud start-up option apiKey")
set(ORVESSA_CLOUD_APP_ID "1:000000000000:desktop:0000000000000000" CACHE STRING "Cloud start-up option appId")
set(ORVESSA_CLOUD_MESSAGING_SENDER_ID "000000000000" CACHE STRING "Cloud start-up option messagingSenderId")
set(ORVESSA_CLOUD_PROJECT_ID "demo-orvessa" CACHE STRING "Cloud start-up option projectId")
set(ORVESSA_CLOUD_AUTH_DOMAIN "demo-orvessa.firebaseapp.com" CACHE STRING "Cloud start-up option authDomain")
set(ORVESSA_CLOUD_STORAGE_BUCKET "demo-orvessa.appspot.com" CACHE STRING "Cloud start-up option storageBucket")

set(ORVESSA_UPDATE_BASE_URL "http://127.0.0.1:8765/" CACHE STRING "Base address of the update manifest and installer")
set(ORVESSA_ADMIN_EMAIL "admin@orvessa.local" CACHE STRING "The administrator's e-mail address, lower case")
set(ORVESSA_CHAT_BASE_URL "https://wa.me/0000000000" CACHE STRING "The office's click-to-chat address with its phone number")
set(ORVESSA_SCRIPT_CDN_BASE_URL "https://www.gstatic.com" CACHE STRING "Base address of the identity provider's browser scripts")

# Every setting reaches the code through one generated header.
configure_file(${CMAKE_CURRENT_LIST_DIR}/orvessa_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/orvessa_settings.h @ONLY)
add_library(orvessa_settings INTERFACE)
target_include_directories(orvessa_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
