on esc(t)
  set saved to AppleScript's text item delimiters
  repeat with pair in {{"%", "%25"}, {character id 31, "%1F"}, {character id 30, "%1E"}}
    set AppleScript's text item delimiters to (item 1 of pair)
    set ps to text items of t
    set AppleScript's text item delimiters to (item 2 of pair)
    set t to ps as text
  end repeat
  set AppleScript's text item delimiters to saved
  return t
end esc
set epoch to current date
set year of epoch to 1970
set month of epoch to January
set day of epoch to 1
set time of epoch to 0
set epoch to epoch + (time to GMT)
set US to character id 31
set RS to character id 30
script S
  property ds : {}
  property ss : {}
  property fs : {}
  property recs : {}
end script
with timeout of 120 seconds
tell application id "com.apple.mail"
set mb to missing value
repeat with b in (mailboxes of inbox)
  if (id of account of b) is "ACC-1" then
    set mb to contents of b
    exit repeat
  end if
end repeat
if mb is missing value then return "X"
set n0 to count of messages of mb
set ds of S to date received of messages of mb
set ss of S to subject of messages of mb
set fs of S to sender of messages of mb
set n1 to count of messages of mb
end tell
end timeout
if n0 is not n1 or (count of ds of S) is not n0 or (count of ss of S) is not n0 or (count of fs of S) is not n0 then return "C"
set recs of S to {"L"}
repeat with i from 1 to n0
  set f to {i as text}
  try
    set end of f to ((item i of ds of S) - epoch) as text
  on error
    set end of f to ""
  end try
  repeat with v in {item i of ss of S, item i of fs of S}
    try
      if contents of v is missing value then error number -1
      set end of f to my esc((contents of v) as text)
    on error
      set end of f to ""
    end try
  end repeat
  set AppleScript's text item delimiters to US
  set end of recs of S to (f as text)
end repeat
set AppleScript's text item delimiters to RS
return (recs of S) as text
