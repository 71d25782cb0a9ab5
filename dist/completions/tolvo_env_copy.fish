# fish completion for tolvo_env_copy. Install as tolvo_env_copy.fish in
# share/fish/vendor_completions.d (or ~/.config/fish/completions).

# The tool takes no positional arguments: offer nothing but options there.
complete -c tolvo_env_copy -f

complete -c tolvo_env_copy -l source -x -a '(__fish_complete_directories)' -d 'Worktree to copy from'
complete -c tolvo_env_copy -l target -x -a '(__fish_complete_directories)' -d 'Worktree to copy into'
complete -c tolvo_env_copy -l repo -x -a '(__fish_complete_directories)' -d 'Repository directory, searched second'
complete -c tolvo_env_copy -l location -r -F -d 'Copy location (may repeat)'
complete -c tolvo_env_copy -l locations-json -x -d 'Copy locations as a JSON array of strings'
complete -c tolvo_env_copy -l format -x -d 'Report printed at the end' \
    -a "text\t'Summary lines' json\t'One JSON document' boolean\t'One line, true or false'"
complete -c tolvo_env_copy -l quiet -d 'No progress lines, no text summary'
complete -c tolvo_env_copy -s h -l help -d 'Print help'
complete -c tolvo_env_copy -s V -l version -d 'Print version'
