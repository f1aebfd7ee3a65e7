// pennrove's Outlook add-in: when a message is composed, or its From address changes, it
// inserts the signature that pennrove's publish mode made for the sending address.
// new Outlook for Windows, Outlook on the web and Outlook mobile read no signature files,
// so this is how they get one. Classic Outlook on Windows reads the files pennrove writes
// at logon; there the handler leaves the message alone, since disabling the client's
// signature would also clear the defaults pennrove set.
//
// The published folder holds <address>/signatures.json and each signature's .web.htm beside
// it. Whatever fails (no folder for the address, the server down or slow, a bad index), the
// message stays as the client made it, the reason goes to the console, and the event is
// completed: a user composing mail never sees an error from here.
//
// Written for the oldest runtime that may load it (no async/await, no ?: operator), as
// classic Outlook's JavaScript-only runtime rejects newer syntax.
(function () {
  "use strict";

  // The published folder's URL, ending in "/"; make_addin.py fills it in.
  var PUBLISHED_BASE = "__PENNROVE_BASE_URL__";
  // The whole lookup (index and signature) must end within this time.
  var TIMEOUT_MS = 5000;

  function log(message) {
    console.error("pennrove: " + message);
  }

  // Calls an Office.js method that takes a callback and resolves with its value.
  function officeCall(target, method, args, name) {
    return new Promise(function (resolve, reject) {
      target[method].apply(
        target,
        args.concat(function (result) {
          if (result.status === Office.AsyncResultStatus.Failed) {
            reject(new Error((name || method) + ": " + (result.error && result.error.message)));
          } else {
            resolve(result.value);
          }
        })
      );
    });
  }

  // The sending address: the From field's (a shared mailbox or delegate's once changed),
  // else the signed-in user's.
  function sendingAddress(item) {
    var profile = Office.context.mailbox.userProfile.emailAddress;
    if (!item.from || typeof item.from.getAsync !== "function") {
      return Promise.resolve(profile);
    }
    return officeCall(item.from, "getAsync", [], "from.getAsync").then(
      function (from) {
        if (from && from.emailAddress) {
          return from.emailAddress;
        }
        return profile;
      },
      function (error) {
        log("the From address is unknown (" + error.message + "); using " + profile);
        return profile;
      }
    );
  }

  function folderUrl(address) {
    return PUBLISHED_BASE + encodeURIComponent(address.toLowerCase()) + "/";
  }

  // Fetches a URL as text; rejects on any answer but 2xx, and when the deadline aborts it.
  function fetchText(url, deadline) {
    var options = { cache: "no-cache", credentials: "same-origin" };
    if (deadline.signal) {
      options.signal = deadline.signal;
    }
    var request = fetch(url, options).then(function (response) {
      if (!response.ok) {
        var error = new Error(url + " answered " + response.status);
        error.status = response.status;
        error.url = url;
        throw error;
      }
      return response.text();
    });
    return Promise.race([request, deadline.expired]);
  }

  // One deadline for the whole lookup: aborts the fetches in flight when it passes.
  function startDeadline() {
    var deadline = { signal: null, timer: null };
    var controller = null;
    if (typeof AbortController === "function") {
      controller = new AbortController();
      deadline.signal = controller.signal;
    }
    deadline.expired = new Promise(function (resolve, reject) {
      deadline.timer = setTimeout(function () {
        if (controller) {
          controller.abort();
        }
        reject(new Error("no answer within " + TIMEOUT_MS / 1000 + " seconds"));
      }, TIMEOUT_MS);
    });
    // The race may be lost after the handler ended; nothing waits for it then.
    deadline.expired.catch(function () {});
    return deadline;
  }

  // The file name of the default signature for this kind of message, or null when there is
  // none.
  function defaultSignatureFile(index, kind) {
    if (!index || !index.defaults || !index.defaults[kind]) {
      return null;
    }
    var name = index.defaults[kind];
    var signatures = [];
    if (Array.isArray(index.signatures)) {
      signatures = index.signatures;
    }
    for (var i = 0; i < signatures.length; i++) {
      if (signatures[i] && signatures[i].name === name && typeof signatures[i].web === "string") {
        return signatures[i].web;
      }
    }
    throw new Error("signatures.json names the default " + JSON.stringify(name) + " but lists no web file for it");
  }

  // Classic Outlook names itself "Outlook" on Windows and on the Mac alike. Its
  // JavaScript-only runtime on Windows may leave the platform unset (Microsoft's samples
  // take null for Windows there), so anything but the Mac counts as Windows: inserting
  // there would clear the defaults pennrove set.
  function isClassicOutlookOnWindows() {
    var diagnostics = Office.context.mailbox.diagnostics;
    return (
      diagnostics && diagnostics.hostName === "Outlook" && Office.context.platform !== Office.PlatformType.Mac
    );
  }

  // Looks up and inserts the signature for the message being composed.
  function insertSignature() {
    var item = Office.context.mailbox.item;
    var address = null;
    var kind = null;
    var deadline = null;
    return sendingAddress(item)
      .then(function (found) {
        address = found;
        return officeCall(item, "getComposeTypeAsync", []);
      })
      .then(function (compose) {
        if (compose && compose.coercionType === Office.CoercionType.Text) {
          throw new Error("the message is plain text; no HTML signature inserted");
        }
        kind = "reply";
        if (compose && compose.composeType === Office.MailboxEnums.ComposeType.NewMail) {
          kind = "new";
        }
        deadline = startDeadline();
        return fetchText(folderUrl(address) + "signatures.json", deadline);
      })
      .then(function (text) {
        var file = defaultSignatureFile(JSON.parse(text), kind);
        if (file === null) {
          return null;
        }
        return fetchText(folderUrl(address) + encodeURIComponent(file), deadline);
      })
      .then(function (html) {
        if (deadline) {
          clearTimeout(deadline.timer);
        }
        if (html === null) {
          log("no default signature for a " + kind + " message from " + address);
          return null;
        }
        return officeCall(item.body, "setSignatureAsync", [html, { coercionType: Office.CoercionType.Html }]).then(
          function () {
            return officeCall(item, "disableClientSignatureAsync", []);
          }
        );
      })
      .catch(function (error) {
        if (deadline) {
          clearTimeout(deadline.timer);
        }
        if (error.status === 404 && /\/signatures\.json$/.test(error.url)) {
          log("no signature published for " + address + " (" + error.message + ")");
        } else {
          log("signature not inserted: " + error.message);
        }
      });
  }

  function onComposeEvent(event) {
    var done;
    try {
      if (isClassicOutlookOnWindows()) {
        done = Promise.resolve();
      } else {
        done = insertSignature();
      }
    } catch (error) {
      log("signature not inserted: " + error.message);
      done = Promise.resolve();
    }
    done.then(function () {
      event.completed();
    });
  }

  if (typeof Office.onReady === "function") {
    Office.onReady();
  }
  Office.actions.associate("onNewMessageComposeHandler", onComposeEvent);
  Office.actions.associate("onMessageFromChangedHandler", onComposeEvent);
})();
