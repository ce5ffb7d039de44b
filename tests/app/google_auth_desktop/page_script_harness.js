// Runs the sign-in page's inline script under Node with stand-ins for the identity provider's
// browser scripts, the document and fetch, and prints as JSON what the script did.
//   node page_script_harness.js PAGE.html SCENARIO-JSON
// SCENARIO: {"result": <popup result>} or {"popupError": <error>}, optional "derived" (what the
// provider derives from a result) and "fetchFails".
"use strict";
const fs = require("fs");
const vm = require("vm");

const html = fs.readFileSync(process.argv[2], "utf8");
const scenario = JSON.parse(process.argv[3]);
const inline = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);
if (inline.length !== 1) throw new Error("expected one inline script, found " + inline.length);

const log = {options: null, scopes: [], parameters: null, popups: 0, button: null, event: null, sent: [], bodyText: null};

class GoogleAuthProvider {
  addScope(scope) { log.scopes.push(scope); }
  setCustomParameters(parameters) { log.parameters = parameters; }
}
GoogleAuthProvider.credentialFromResult = () => scenario.derived || null;

const auth = {
  signInWithPopup() {
    log.popups++;
    return "popupError" in scenario ? Promise.reject(scenario.popupError) : Promise.resolve(scenario.result);
  },
};
const firebase = {
  initializeApp(options) { log.options = options; },
  auth: Object.assign(() => auth, {GoogleAuthProvider}),
};
const document = {
  body: { set textContent(text) { log.bodyText = text; } },
  getElementById(id) {
    log.button = id;
    return { addEventListener(event) { log.event = event; } };
  },
};
function fetch(url, init) {
  log.sent.push({url, method: init.method, contentType: init.headers["Content-Type"], body: init.body});
  return scenario.fetchFails ? Promise.reject(new TypeError("failed to fetch")) : Promise.resolve({status: 200});
}

vm.runInNewContext(inline[0], {firebase, document, fetch, encodeURIComponent, String, JSON, Promise});
setTimeout(() => process.stdout.write(JSON.stringify(log)), 100);
