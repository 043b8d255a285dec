" Scripts end in .script; their includes in .inc, a name other languages
" use too, so an .inc counts only beside a script.
autocmd BufRead,BufNewFile *.script setfiletype orvel
autocmd BufRead,BufNewFile *.inc
      \ if !empty(glob(expand('<afile>:p:h') . '/*.script')) |
      \   set filetype=orvel |
      \ endif
