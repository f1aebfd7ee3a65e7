// A stand-in for the few Office.js calls the add-in makes. Outlook cannot run here, so the
// tests hand the handler this object in place of Microsoft's library and read back what it
// was asked to do: the signature it set, whether it disabled the client's own, and whether
// it completed the event. Node's tests require it; in a browser it is served in place of
// office.js and sets window.Office and window.officeStandIn.
(function (root) {
  "use strict";

  function createOfficeStandIn() {
    var handlers = {};
    var Office = {
      AsyncResultStatus: { Succeeded: "succeeded", Failed: "failed" },
      CoercionType: { Html: "html", Text: "text" },
      MailboxEnums: { ComposeType: { NewMail: "newMail", Reply: "reply", Forward: "forward" } },
      PlatformType: { PC: "PC", OfficeOnline: "OfficeOnline", Mac: "Mac", iOS: "iOS", Android: "Android" },
      onReady: function () {
        return Promise.resolve({ host: "Outlook", platform: Office.context.platform });
      },
      actions: {
        associate: function (name, handler) {
          handlers[name] = handler;
        },
      },
      context: { platform: null, mailbox: null },
    };

    // Answers a callback later, as Office.js does, with a value or a failure.
    function answer(callback, failure, value) {
      Promise.resolve().then(function () {
        if (failure) {
          callback({ status: "failed", error: { message: failure } });
        } else {
          callback({ status: "succeeded", value: value });
        }
      });
    }

    // The callback is always the last argument; options may come before it.
    function lastArgument(args) {
      return args[args.length - 1];
    }

    // Runs the handler associated under `name` for a message composed as `compose` says:
    //   from          the From field's address, or {fail: message} for a failing getAsync
    //   profile       the signed-in user's address
    //   composeType   "newMail", "reply" or "forward"; coercionType "html" or "text"
    //   hostName, platform   the client (default: Outlook on the web)
    //   setSignatureFails    a failure message for setSignatureAsync
    // Resolves, once the handler completes the event, with what it was asked to do.
    function run(name, compose) {
      var record = { signatures: [], clientSignatureDisabled: false, calls: [], completed: 0 };
      var handler = handlers[name];
      if (!handler) {
        return Promise.reject(new Error("no handler associated as " + name));
      }
      var item = {
        from: {
          getAsync: function () {
            record.calls.push("from.getAsync");
            var from = compose.from;
            if (from && from.fail) {
              answer(lastArgument(arguments), from.fail);
            } else {
              answer(lastArgument(arguments), null, { emailAddress: from, displayName: "" });
            }
          },
        },
        getComposeTypeAsync: function () {
          record.calls.push("getComposeTypeAsync");
          answer(lastArgument(arguments), null, {
            composeType: compose.composeType || "newMail",
            coercionType: compose.coercionType || "html",
          });
        },
        body: {
          setSignatureAsync: function (data, options) {
            record.calls.push("setSignatureAsync");
            if (!compose.setSignatureFails) {
              record.signatures.push({ data: data, options: options });
            }
            answer(lastArgument(arguments), compose.setSignatureFails);
          },
        },
        disableClientSignatureAsync: function () {
          record.calls.push("disableClientSignatureAsync");
          record.clientSignatureDisabled = true;
          answer(lastArgument(arguments));
        },
      };
      Office.context.platform = "platform" in compose ? compose.platform : "OfficeOnline";
      Office.context.mailbox = {
        item: item,
        userProfile: { emailAddress: compose.profile || "" },
        diagnostics: { hostName: compose.hostName || "OutlookWebApp" },
      };
      return new Promise(function (resolve) {
        handler({
          completed: function () {
            record.calls.push("completed");
            record.completed += 1;
            resolve(record);
          },
        });
      });
    }

    return { Office: Office, run: run };
  }

  if (typeof module === "object" && module.exports) {
    module.exports = createOfficeStandIn;
  } else {
    var standIn = createOfficeStandIn();
    root.Office = standIn.Office;
    root.officeStandIn = standIn;
  }
})(this);
