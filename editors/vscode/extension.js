// Starts orvel-lsp for orvel scripts; settings under "orvel" reach it as
// its initialization options and, when changed, as workspace settings.
const vscode = require("vscode");
const { LanguageClient } = require("vscode-languageclient/node");

let client;

exports.activate = function (context) {
  const config = vscode.workspace.getConfiguration("orvel");
  client = new LanguageClient("orvel", "Orvel", { command: config.get("server") }, {
    documentSelector: [{ scheme: "file", language: "orvel" }],
    initializationOptions: {
      hostVariables: config.get("hostVariables"),
      hostFunctions: config.get("hostFunctions"),
      includeDirs: config.get("includeDirs"),
      buildDirectory: config.get("buildDirectory"),
      inlayHints: { parameterNames: config.get("inlayHints.parameterNames") },
    },
    // The compile database and included files change on disk as well.
    synchronize: {
      configurationSection: "orvel",
      fileEvents: vscode.workspace.createFileSystemWatcher("**/{orvel_scripts.json,*.inc}"),
    },
  });
  context.subscriptions.push(client);
  return client.start();
};

exports.deactivate = function () {
  return client && client.stop();
};
