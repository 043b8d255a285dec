" Vim syntax file for orvel scripts.
if exists('b:current_syntax')
  finish
endif

syntax keyword orvelStatement return break continue new
syntax keyword orvelConditional if else switch
syntax keyword orvelLabel case default
syntax keyword orvelRepeat while for
syntax keyword orvelStorage var global const
syntax keyword orvelDefine function method on external nextgroup=orvelFunction skipwhite
syntax keyword orvelType bool int long short byte string float double membuffer
syntax keyword orvelCallType stdcall cdecl thiscall
syntax keyword orvelConstant null true false
syntax match orvelFunction /\h\w*/ contained
syntax match orvelNumber /\<\d\+\(\.\d*\)\=/
" "~n" is a line break, "~~" a tilde, "~"" a quote.
syntax match orvelEscape /\~[n~"]/ contained
syntax region orvelString start=/"/ skip=/\~[~"]/ end=/"\|$/ contains=orvelEscape oneline
syntax match orvelDirective /^\s*#\(region\|endregion\).*$/
syntax match orvelInclude /^\s*#include\>/ nextgroup=orvelString skipwhite
syntax keyword orvelTodo TODO FIXME XXX contained
syntax match orvelComment "//.*$" contains=orvelTodo
" Block comments nest.
syntax region orvelComment start="/\*" end="\*/" contains=orvelComment,orvelTodo

highlight default link orvelStatement Statement
highlight default link orvelConditional Conditional
highlight default link orvelLabel Label
highlight default link orvelRepeat Repeat
highlight default link orvelStorage StorageClass
highlight default link orvelDefine Keyword
highlight default link orvelType Type
highlight default link orvelCallType Type
highlight default link orvelConstant Constant
highlight default link orvelFunction Function
highlight default link orvelNumber Number
highlight default link orvelString String
highlight default link orvelEscape SpecialChar
highlight default link orvelDirective PreProc
highlight default link orvelInclude Include
highlight default link orvelTodo Todo
highlight default link orvelComment Comment

let b:current_syntax = 'orvel'
