-- Run by nvim_test.sh inside headless Neovim with the shipped
-- configuration and main.script open: waits for the diagnostics, checks
-- them, jumps to two definitions, one in the included file, checks the
-- semantic highlights, signature help and references, and renames a
-- function in both files; then references and rename across a project of
-- three scripts that its build's compile database describes.
local function check()
  local buf = vim.api.nvim_get_current_buf()
  assert(vim.bo.filetype == "orvel", "filetype " .. vim.bo.filetype)
  local function group(row, col)
    return vim.fn.synIDattr(vim.fn.synID(row, col, 1), "name")
  end
  for _, want in ipairs({ { 1, 1, "orvelComment" }, { 2, 1, "orvelDefine" },
                          { 2, 12, "orvelString" }, { 3, 1, "orvelInclude" },
                          { 4, 9, "orvelNumber" }, { 5, 1, "orvelDefine" } }) do
    local got = group(want[1], want[2])
    assert(got == want[3], ("syntax at %d:%d: %s"):format(want[1], want[2], got))
  end
  assert(vim.wait(10000, function() return #vim.diagnostic.get(buf) > 0 end, 20),
         "no diagnostics")
  local d = vim.diagnostic.get(buf)
  assert(#d == 1, "diagnostics: " .. vim.inspect(d))
  d = d[1]
  assert(d.message == "Variable 'zz' is referenced but not defined", d.message)
  assert(d.lnum == 12 and d.col == 2 and d.end_col == 4, vim.inspect(d))
  assert(d.severity == vim.diagnostic.severity.ERROR and d.source == "orvel")

  -- g in "return twice(local) + g;" goes to "var g = 1;".
  vim.api.nvim_win_set_cursor(0, { 8, 24 })
  vim.lsp.buf.definition()
  assert(vim.wait(10000, function()
    return vim.api.nvim_win_get_cursor(0)[1] == 4
  end, 20), "no jump to g")
  assert(vim.api.nvim_win_get_cursor(0)[2] == 4)

  -- twice lives in util.inc.
  vim.api.nvim_win_set_cursor(0, { 8, 10 })
  vim.lsp.buf.definition()
  assert(vim.wait(10000, function()
    return vim.api.nvim_buf_get_name(0):match("util%.inc$") ~= nil
  end, 20), "no jump into util.inc")
  local cursor = vim.api.nvim_win_get_cursor(0)
  assert(cursor[1] == 1 and cursor[2] == 9, vim.inspect(cursor))
  -- An .inc beside a .script is an orvel file too.
  assert(vim.bo.filetype == "orvel", "util.inc filetype " .. vim.bo.filetype)
  vim.cmd("buffer " .. buf)

  -- The shipped module colours names by what the compiler resolved.
  local orvel = require("orvel.lsp")
  local function group_at(row, col)
    for _, m in ipairs(vim.api.nvim_buf_get_extmarks(buf, orvel.namespace, { row, 0 },
                                                      { row, -1 }, { details = true })) do
      if m[3] == col then return m[4].hl_group end
    end
  end
  assert(vim.wait(10000, function() return group_at(7, 24) ~= nil end, 20),
         "no semantic tokens")
  for _, want in ipairs({ { 7, 2, "OrvelSemKeyword" }, { 7, 9, "OrvelSemFunction" },
                          { 7, 15, "OrvelSemVariable" }, { 7, 24, "OrvelSemGlobal" },
                          { 4, 11, "OrvelSemParameter" }, { 1, 32, "OrvelSemExternal" },
                          { 0, 0, "OrvelSemComment" }, { 9, 3, "OrvelSemEvent" } }) do
    local got = group_at(want[1], want[2])
    assert(got == want[3], ("token at %d:%d: %s"):format(want[1], want[2], tostring(got)))
  end

  -- Signature help inside "f(1, 2)" shows f's formals.
  vim.api.nvim_win_set_cursor(0, { 12, 12 })
  vim.lsp.buf.signature_help()
  local shown
  assert(vim.wait(10000, function()
    for _, w in ipairs(vim.api.nvim_list_wins()) do
      if vim.api.nvim_win_get_config(w).relative ~= "" then
        shown = table.concat(vim.api.nvim_buf_get_lines(vim.api.nvim_win_get_buf(w), 0, -1, false), "\n")
        return true
      end
    end
  end, 20), "no signature help")
  assert(shown:find("f(a, b)", 1, true), shown)
  for _, w in ipairs(vim.api.nvim_list_wins()) do
    if vim.api.nvim_win_get_config(w).relative ~= "" then vim.api.nvim_win_close(w, true) end
  end

  -- References to twice: its call, its new and its declaration.
  vim.fn.setqflist({})
  vim.api.nvim_win_set_cursor(0, { 8, 10 })
  vim.lsp.buf.references({ includeDeclaration = true })
  assert(vim.wait(10000, function() return #vim.fn.getqflist() == 3 end, 20),
         "references: " .. vim.inspect(vim.fn.getqflist()))
  vim.cmd("cclose")
  vim.cmd("buffer " .. buf)

  -- Rename twice in both files, write them, and read them back.
  vim.api.nvim_win_set_cursor(0, { 8, 10 })
  vim.lsp.buf.rename("thrice")
  assert(vim.wait(10000, function()
    return vim.api.nvim_buf_get_lines(buf, 7, 8, false)[1]:find("thrice") ~= nil
  end, 20), "no rename")
  vim.cmd("silent wall")
  local function has(file, text)
    return table.concat(vim.fn.readfile(file), "\n"):find(text, 1, true) ~= nil
  end
  assert(has("main.script", "return thrice(local) + g;"), "main.script not renamed")
  assert(has("main.script", "var o = new thrice(1);"), "new not renamed")
  assert(has("util.inc", "function thrice(x)"), "util.inc not renamed")
  assert(not has("util.inc", "twice"), "util.inc keeps twice")

  -- In the three-script project, whose include directory comes from the
  -- build's orvel_scripts.json, references and rename of Item reach
  -- shop.script, which is not open, and leave quest.script's own Item.
  vim.cmd("edit game/inventory.script")
  local inventory = vim.api.nvim_get_current_buf()
  assert(vim.wait(10000, function() return #vim.lsp.buf_get_clients(0) > 0 end, 20),
         "no server for inventory.script")
  vim.fn.setqflist({})
  vim.api.nvim_win_set_cursor(0, { 2, 11 })
  vim.lsp.buf.references({ includeDeclaration = true })
  assert(vim.wait(10000, function() return #vim.fn.getqflist() == 4 end, 20),
         "project references: " .. vim.inspect(vim.fn.getqflist()))
  vim.cmd("cclose")
  vim.cmd("buffer " .. inventory)
  vim.api.nvim_win_set_cursor(0, { 2, 11 })
  vim.lsp.buf.rename("Thing")
  assert(vim.wait(10000, function()
    return vim.api.nvim_buf_get_lines(inventory, 1, 2, false)[1]:find("Thing") ~= nil
  end, 20), "no rename in the project")
  vim.cmd("silent wall")
  assert(has("game/shop.script", "return Thing(what) + price;"), "shop.script not renamed")
  assert(has("game/lib/items.inc", "function Thing(name)"), "items.inc not renamed")
  assert(has("game/quest.script", "function Item(q)"), "quest.script's Item renamed")

  -- An include in a folder without scripts is an orvel file with a server.
  vim.cmd("edit shared/alone.inc")
  assert(vim.bo.filetype == "orvel", "shared/alone.inc filetype " .. vim.bo.filetype)
  assert(group(1, 1) == "orvelDefine", "no highlighting in shared/alone.inc")
  assert(vim.wait(10000, function() return #vim.lsp.buf_get_clients(0) > 0 end, 20),
         "no server for shared/alone.inc")
end

local ok, err = pcall(check)
if ok then
  io.stdout:write("nvim: diagnostics, definitions, semantic tokens, signature help, references and rename, in a project too: 1 passed, 0 failed\n")
  vim.cmd("qall!")
else
  io.stderr:write("nvim: " .. tostring(err) .. "\n")
  vim.cmd("cquit 1")
end
