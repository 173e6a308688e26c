# fish completion for nocto; installed as
# share/fish/vendor_completions.d/nocto.fish.

# nocto takes no file names.
complete -c nocto -f

complete -c nocto -s t -l time -x -d 'Minutes, or a clock time of day' \
    -a "(printf '%s\t%s\n' 0 'at once' 30 'in 30 minutes' 14:30 'at 14:30')"
complete -c nocto -s a -l action -x -d 'Power action to execute' \
    -a "(printf '%s\t%s\n' hibernate Hibernate sleep Sleep shutdown 'Shut down' restart Restart logoff 'Log off' lock Lock)"
complete -c nocto -s A -l ascii -d 'ASCII characters only (no emoji)'
complete -c nocto -s f -l flush -d 'Flush the file-system buffers to disk first'
complete -c nocto -l after -x -d 'Start the countdown once this process has ended' \
    -a "(__fish_complete_proc; __fish_complete_pids)"
complete -c nocto -s c -l check -d 'Check that the action can run, then exit (0 or 1)'
complete -c nocto -l force -d 'Windows: close apps with unsaved work without asking'
complete -c nocto -s h -l help -d 'Print help'
