/*
 * Passes a notice on with the caption and icon already chosen.
 */
#include "girovan/description/notice.h"

#include "platform/notify/notify.h"

namespace girovan {

void Notice(const std::string& text) { platform::Notify(kNoticeCaption, text, platform::NotifyIcon::None); }

}  // namespace girovan
