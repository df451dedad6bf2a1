// The limits of attachments and the cleaning of their names.
#pragma once

#include <QString>

#include <cstdint>

namespace vantel {

namespace NoteAttachmentLimits {

inline constexpr std::int64_t maxBytes = 10485760;  // 10 MiB, as the schema allows
inline constexpr int maxNameCharacters = 255;
inline constexpr int maxTypeCharacters = 255;

// The last path component, without control and format scalars, trimmed, at most 255
// characters; "Attachment" when nothing is left.
QString cleanName(const QString& name);

// The type cut to 255 characters; "public.data" when empty.
QString cleanType(const QString& type);

}  // namespace NoteAttachmentLimits

}  // namespace vantel
