#pragma once
// Message boxes of the command line: each text is printed on standard error and the last one is
// kept for the result. Questions are answered No, or Yes when the user said so beforehand.

#include "core/common/message_box.h"

#include <mutex>
#include <string>

namespace ombrix::cli {

class CliPresenter final : public common::MessagePresenter
{
public:
    explicit CliPresenter(bool answerYes = false) : answerYes_(answerYes) {}

    common::MessageAnswer Show(std::string_view text, common::MessageIcon,
                            common::MessageButtons buttons) override;
    std::string last() const;

private:
    const bool answerYes_;
    mutable std::mutex mutex_;
    std::string last_;
};

}  // namespace ombrix::cli
