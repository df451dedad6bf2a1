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
on joined(xs)
  set saved to AppleScript's text item delimiters
  set AppleScript's text item delimiters to ","
  set t to xs as text
  set AppleScript's text item delimiters to saved
  return t
end joined
with timeout of 6 seconds
tell application id "com.apple.mail"
set sel to selection
if (count of sel) is not 1 then return "X"
set m to item 1 of sel
if (message id of m) is not "a\"b\\c@example.com" then return "X"
set parts to {}
try
  set c to (content of m) as text
  if (length of c) > 20000 then set c to text 1 thru 20000 of c
  set end of parts to "V" & my esc(c)
on error e number n
  set end of parts to "E" & n
end try
try
  set v to (all headers of m) as text
  set end of parts to "V" & my esc(v)
on error e number n
  set end of parts to "E" & n
end try
try
  set rs to (address of every to recipient of m) & (address of every cc recipient of m)
  set end of parts to "V" & my esc(my joined(rs))
on error e number n
  set end of parts to "E" & n
end try
try
  set end of parts to "V" & my esc(my joined(email addresses of account of mailbox of m))
on error
  try
    set end of parts to "V" & my esc(my joined(email addresses of every account))
  on error e number n
    set end of parts to "E" & n
  end try
end try
try
  set v to (sender of m) as text
  set end of parts to "V" & my esc(v)
on error e number n
  set end of parts to "E" & n
end try
set AppleScript's text item delimiters to character id 31
return parts as text
end tell
end timeout
