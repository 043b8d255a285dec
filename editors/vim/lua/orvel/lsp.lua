-- orvel.lsp: starts orvel-lsp for every buffer of filetype orvel (one
-- server for the whole editor) and maps gd, K and completion to it.
--
--   require("orvel.lsp").setup({
--     cmd = { "orvel-lsp" },                 -- how to start the server
--     settings = { hostVariables = { "count" }, hostFunctions = { "Print" } },
--   })
--
-- Works from Neovim 0.7 on.
local M = {}

local client_id

local function on_attach(_, buf)
  local map = function(keys, fn)
    vim.api.nvim_buf_set_keymap(buf, "n", keys, "", { callback = fn, noremap = true })
  end
  map("gd", vim.lsp.buf.definition)
  map("K", vim.lsp.buf.hover)
  vim.api.nvim_buf_set_option(buf, "omnifunc", "v:lua.vim.lsp.omnifunc")
end

function M.setup(opts)
  opts = opts or {}
  vim.api.nvim_create_autocmd("FileType", {
    pattern = "orvel",
    callback = function(args)
      if not (client_id and vim.lsp.get_client_by_id(client_id)) then
        client_id = vim.lsp.start_client({
          name = "orvel",
          cmd = opts.cmd or { "orvel-lsp" },
          root_dir = vim.fn.getcwd(),
          init_options = opts.settings or {},
          on_attach = on_attach,
        })
      end
      if client_id then vim.lsp.buf_attach_client(args.buf, client_id) end
    end,
  })
end

return M
