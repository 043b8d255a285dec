-- A Neovim configuration for orvel scripts: syntax, filetype and the
-- language server. Use it as it is (nvim -u editors/nvim/init.lua), or copy
-- these lines into your own init.lua with the path to editors/vim.
-- The server is `orvel-lsp` on PATH, or the program $ORVEL_LSP names.
local here = vim.fn.fnamemodify(debug.getinfo(1, "S").source:sub(2), ":p:h")
vim.opt.runtimepath:prepend(here .. "/../vim")
vim.cmd("filetype plugin on")
vim.cmd("syntax on")
require("orvel.lsp").setup({
  cmd = { vim.env.ORVEL_LSP or "orvel-lsp" },
  settings = {
    hostVariables = {}, hostFunctions = {},
    -- For files the build's orvel_scripts.json does not list: orvelc's -I.
    includeDirs = {},
    -- Where orvel_scripts.json is when not in the project or its build/.
    -- buildDirectory = "out",
    -- The parameter's name before each argument of a call.
    inlayHints = { parameterNames = true },
  },
})
