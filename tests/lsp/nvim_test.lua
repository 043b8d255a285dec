-- Run by nvim_test.sh inside headless Neovim with the shipped
-- configuration and main.script open: waits for the diagnostics, checks
-- them, then jumps to two definitions, one in the included file.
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
end

local ok, err = pcall(check)
if ok then
  io.stdout:write("nvim: diagnostics and definitions: 1 passed, 0 failed\n")
  vim.cmd("qall!")
else
  io.stderr:write("nvim: " .. tostring(err) .. "\n")
  vim.cmd("cquit 1")
end
