"use strict";

const form = document.getElementById("login");
form.action = "login_admin";

// The daemon looks at the credentials only with this cookie, which a browser that came by a bookmark does not have.
form.addEventListener("submit", () => {
  document.cookie = "for_login=yes; SameSite=Strict";
});
