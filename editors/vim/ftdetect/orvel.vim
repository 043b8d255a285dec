" Scripts end in .script, their includes in .inc. Other languages use .inc
" too and the runtime's own rules claim it first, so an .inc is set here
" rather than offered: an include opened from anywhere (a jump to a
" definition into a shared folder) keeps its highlighting and server.
autocmd BufRead,BufNewFile *.script setfiletype orvel
autocmd BufRead,BufNewFile *.inc set filetype=orvel
