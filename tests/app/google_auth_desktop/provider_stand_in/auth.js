// Stand-in for the identity provider's sign-in script: what the sign-in page calls of it. The
// popup is a page of this stand-in (popup.html); it posts a Google credential back, and closing
// it fails the sign-in with the provider's code for a closed popup.
"use strict";
(function () {
  const base = document.currentScript.src.replace(/\/firebasejs\/.*$/, "");

  class GoogleAuthProvider {
    constructor() {
      this.scopes = [];
      this.parameters = {};
    }
    addScope(scope) {
      this.scopes.push(scope);
      return this;
    }
    setCustomParameters(parameters) {
      this.parameters = parameters;
      return this;
    }
    static credentialFromResult() {
      return null;
    }
  }

  function failure(code) {
    const error = new Error(code);
    error.code = code;
    return error;
  }

  const auth = {
    signInWithPopup(provider) {
      return new Promise(function (resolve, reject) {
        const query = "scopes=" + encodeURIComponent(provider.scopes.join(" ")) +
            "&prompt=" + encodeURIComponent(provider.parameters.prompt || "");
        const popup = window.open(base + "/popup.html?" + query, "stand-in-google", "popup,width=420,height=360");
        if (!popup) {
          reject(failure("auth/popup-blocked"));
          return;
        }
        const watch = setInterval(function () {
          if (popup.closed) {
            stop();
            reject(failure("auth/popup-closed-by-user"));
          }
        }, 100);
        function received(event) {
          if (event.source !== popup) return;
          stop();
          popup.close();
          resolve({credential: {idToken: event.data.idToken, accessToken: event.data.accessToken}});
        }
        function stop() {
          clearInterval(watch);
          window.removeEventListener("message", received);
        }
        window.addEventListener("message", received);
      });
    },
  };
  window.firebase.auth = Object.assign(function () { return auth; }, {GoogleAuthProvider});
})();
