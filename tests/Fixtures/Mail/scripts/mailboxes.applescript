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
set recs to {}
repeat with kind in {{"0", mailboxes of inbox}, {"1", mailboxes of sent mailbox}}
  repeat with b in (item 2 of kind)
    try
      set a to account of b
      set end of recs to my esc(id of a as text) & US & my esc(name of a as text) & US & my esc(name of b as text) & US & (item 1 of kind)
    end try
  end repeat
end repeat
set AppleScript's text item delimiters to RS
return recs as text
end tell
end timeout
