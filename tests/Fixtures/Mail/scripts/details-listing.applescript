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
set epoch to current date
set year of epoch to 1970
set month of epoch to January
set day of epoch to 1
set time of epoch to 0
set epoch to epoch + (time to GMT)
with timeout of 6 seconds
tell application id "com.apple.mail"
set mb to missing value
repeat with b in (mailboxes of inbox)
  if (id of account of b) is "Acc\"1\\" then
    set mb to contents of b
    exit repeat
  end if
end repeat
if mb is missing value then return "X"
set n to count of messages of mb
set found to false
repeat with p in {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1}
  set q to contents of p
  if q ≤ n then
    set m to message q of mb
    set ok to true
    try
      if ((date received of m) - epoch) is not 1764581415 then set ok to false
    on error
      set ok to false
    end try
    try
      if (subject of m) is not "Re: \"offer\"" then set ok to false
    on error
      set ok to false
    end try
    try
      if (sender of m) is not "A \\ B <a@b.example>" then set ok to false
    on error
      set ok to false
    end try
    if ok then
      set found to true
      exit repeat
    end if
  end if
end repeat
if not found then return "X"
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
try
  set v to (message id of m) as text
  set end of parts to "V" & my esc(v)
on error e number n
  set end of parts to "E" & n
end try
set AppleScript's text item delimiters to character id 31
return parts as text
end tell
end timeout
