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
with timeout of 10 seconds
tell application id "com.apple.mail"
set mb to missing value
repeat with b in (mailboxes of sent mailbox)
  if (id of account of b) is "Acc\"1\\" then
    set mb to contents of b
    exit repeat
  end if
end repeat
if mb is missing value then return "X"
return (count of messages of mb) as text
end tell
end timeout
