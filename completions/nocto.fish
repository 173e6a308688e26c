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
complete -c nocto -s h -l help -d 'Print help'

# The commands that steer a running countdown, each on its own.
set -l __nocto_alone 'not __fish_seen_argument -s t -l time -s a -l action -s A -l ascii -s f -l flush -l status -l cancel -l postpone -l version'
complete -c nocto -l status -n $__nocto_alone -d "List this user's pending countdowns"
complete -c nocto -l json -n '__fish_seen_argument -l status' -d 'With --status: as JSON'
complete -c nocto -l cancel -n $__nocto_alone -d 'Cancel a pending countdown [PID]'
complete -c nocto -l postpone -x -n $__nocto_alone -d 'Move the end of a pending countdown later: MINUTES [PID]'
complete -c nocto -l version -n $__nocto_alone -d 'Print the version'
