# shellcheck shell=bash
# Runs of quillmere headless that record a score and quit, for test scripts that source headless_work.sh
# first and copy the program to $work/program/quillmere with its content in $work/program/assets.
#   start_script SCORE   the start script of a run that makes a player if there is none, records SCORE and
#                        prints "quillmere test: recorded SCORE with N player(s)"
#   run NAME             runs the program to its end (a run that hangs is killed, status 137); it must end
#                        with status 0 and its start script must have run; out.txt and err.txt in $work

start_script() {
  cat >"$work/program/assets/scripts/mainloop.lua" <<LUA
return function()
    if GetNumUsers() == 0 then CreateNewUser( "Ann" ) end
    LogHighScore( $1 )
    print( "quillmere test: recorded $1 with " .. GetNumUsers() .. " player(s)" )
    PostMessage( CreateNamedMessage( kQuitNow, "quit" ) )
end
LUA
}

run() {
  local status=0
  timeout -s KILL 120 "$work/program/quillmere" >"$work/out.txt" 2>"$work/err.txt" || status=$?
  [[ $status == 0 ]] || fail "$1: ended with status $status"
  grep -q "quillmere test: recorded" "$work/out.txt" || fail "$1: the start script did not run"
}
