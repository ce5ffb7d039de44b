// Stand-in for the identity provider's app script, served where the sign-in page loads it from:
// the global the page starts its provider app with.
"use strict";
window.firebase = {
  options: null,
  initializeApp(options) {
    this.options = options;
    return {options};
  },
};
