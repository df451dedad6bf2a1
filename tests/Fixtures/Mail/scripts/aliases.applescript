set US to character id 31
set RS to character id 30
with timeout of 10 seconds
tell application id "com.apple.mail"
set recs to {}
repeat with a in accounts
  try
    set AppleScript's text item delimiters to US
    set end of recs to ((id of a as text) & US & ((email addresses of a) as text))
  end try
end repeat
set AppleScript's text item delimiters to RS
return recs as text
end tell
end timeout
