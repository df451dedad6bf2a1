// The limits of attachments and the cleaning of their names.
#pragma once

#include "Notes/RecordLimits.h"

#include <QString>

#include <cstdint>

namespace vantel {

namespace NoteAttachmentLimits {

inline constexpr std::int64_t maxBytes = RecordLimits::attachmentBytes;  // 10 MiB, as the schema allows
// Names and types are cut as the schema's CHECK counts them (scalars), at a character
// boundary, so a decomposed or emoji name is shortened rather than refused.
inline constexpr int maxNameScalars = RecordLimits::attachmentName.most;
inline constexpr int maxTypeScalars = RecordLimits::attachmentType.most;

// The last path component, without control and format scalars, trimmed, at most 255
// scalars of whole characters; "Attachment" when nothing is left.
QString cleanName(const QString& name);

// The type cut to at most 255 scalars of whole characters; "public.data" when empty.
QString cleanType(const QString& type);

}  // namespace NoteAttachmentLimits

}  // namespace vantel
