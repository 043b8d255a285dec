-- orvel.lsp: starts orvel-lsp for every buffer of filetype orvel (one
-- server for the whole editor), maps its requests to keys and colours the
-- buffer with the server's semantic tokens.
--
--   require("orvel.lsp").setup({
--     cmd = { "orvel-lsp" },                 -- how to start the server
--     settings = { hostVariables = { "count" }, hostFunctions = { "Print" },
--                  includeDirs = { "lib" }, buildDirectory = "out" },
--   })
--
-- Keys in an orvel buffer: gd definition, K hover, gr references, gR
-- rename, CTRL-K (insert mode too) signature help; completion through
-- omnifunc (CTRL-X CTRL-O). Works from Neovim 0.7 on, which has no
-- semantic highlighting of its own: this module asks for the tokens
-- whenever the text changes and sets the OrvelSem* highlight groups below.
local M = {}

local client_id
M.namespace = vim.api.nvim_create_namespace("orvel-semantic")

-- Token type (and modifier) to highlight group; modifiers win.
local groups = {
  ["function"] = "OrvelSemFunction", method = "OrvelSemMethod", event = "OrvelSemEvent",
  variable = "OrvelSemVariable", parameter = "OrvelSemParameter",
  keyword = "OrvelSemKeyword", string = "OrvelSemString", number = "OrvelSemNumber",
  comment = "OrvelSemComment", macro = "OrvelSemDirective",
}
local modifierGroups = { defaultLibrary = "OrvelSemHost", external = "OrvelSemExternal",
                         readonly = "OrvelSemConstant", static = "OrvelSemGlobal" }
for group, link in pairs({
  OrvelSemFunction = "Function", OrvelSemMethod = "Function", OrvelSemEvent = "Label",
  OrvelSemVariable = "Identifier", OrvelSemParameter = "Identifier",
  OrvelSemKeyword = "Keyword", OrvelSemString = "String", OrvelSemNumber = "Number",
  OrvelSemComment = "Comment", OrvelSemDirective = "PreProc", OrvelSemHost = "Special",
  OrvelSemExternal = "Special", OrvelSemConstant = "Constant", OrvelSemGlobal = "Identifier",
}) do
  vim.api.nvim_set_hl(0, group, { link = link, default = true })
end

local function group_of(legend, type, mods)
  for n, name in ipairs(legend.tokenModifiers) do
    if bit.band(mods, bit.lshift(1, n - 1)) ~= 0 and modifierGroups[name] then
      return modifierGroups[name]
    end
  end
  return groups[legend.tokenTypes[type + 1]]
end

-- Ask for the tokens of `buf` and set them as highlights.
function M.highlight(buf)
  local client = client_id and vim.lsp.get_client_by_id(client_id)
  if not client then return end
  local legend = client.server_capabilities.semanticTokensProvider.legend
  local params = { textDocument = vim.lsp.util.make_text_document_params(buf) }
  client.request("textDocument/semanticTokens/full", params, function(err, result)
    if err or not result or not vim.api.nvim_buf_is_valid(buf) then return end
    vim.api.nvim_buf_clear_namespace(buf, M.namespace, 0, -1)
    local data, line, start = result.data, 0, 0
    for i = 1, #data, 5 do
      if data[i] > 0 then start = 0 end
      line, start = line + data[i], start + data[i + 1]
      local text = vim.api.nvim_buf_get_lines(buf, line, line + 1, false)[1] or ""
      local from = vim.str_byteindex(text, start, true)
      local to = vim.str_byteindex(text, math.min(start + data[i + 2],
                                                  vim.str_utfindex(text)), true)
      local group = group_of(legend, data[i + 3], data[i + 4])
      if group then vim.api.nvim_buf_add_highlight(buf, M.namespace, group, line, from, to) end
    end
  end, buf)
end

local function on_attach(_, buf)
  local map = function(modes, keys, fn)
    for _, mode in ipairs(modes) do
      vim.api.nvim_buf_set_keymap(buf, mode, keys, "", { callback = fn, noremap = true })
    end
  end
  map({ "n" }, "gd", vim.lsp.buf.definition)
  map({ "n" }, "K", vim.lsp.buf.hover)
  map({ "n" }, "gr", vim.lsp.buf.references)
  map({ "n" }, "gR", function() vim.lsp.buf.rename() end)
  map({ "n", "i" }, "<C-k>", vim.lsp.buf.signature_help)
  vim.api.nvim_buf_set_option(buf, "omnifunc", "v:lua.vim.lsp.omnifunc")
  vim.api.nvim_create_autocmd({ "TextChanged", "InsertLeave" }, {
    buffer = buf,
    callback = function() M.highlight(buf) end,
  })
  M.highlight(buf)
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
