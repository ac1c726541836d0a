#include "core/service/account_reply.h"

#include "core/common/messages.h"
#include "core/common/release_statement.h"
#include "core/common/text.h"
#include "core/service/login_result.h"
#include "core/text/text_codec.h"

namespace ombrix::service {
namespace {

constexpr std::size_t kValidityLast = 199;
constexpr std::size_t kBalanceLast = 299;
constexpr std::size_t kNumberField = 3;
constexpr std::size_t kWideLimit = 4095;

// The body seen through the zero-filled buffer it was read into.
class ReplyBytes
{
public:
    explicit ReplyBytes(std::string_view body) : body_(body) {}
    char At(std::size_t i) const { return i < body_.size() ? body_[i] : '\0'; }
    std::size_t size() const { return body_.size(); }

    // Characters from `pos` up to the next "#", stopping after position `last` has been taken.
    // `pos` ends on the "#", or on `last` when there was none. Past the end of the body the
    // buffer holds zeros, which end the text; the position still advances as the buffer would
    // make it.
    std::string TakeUntilHash(std::size_t& pos, std::size_t last) const
    {
        std::string out;
        bool ended = false;
        for (; pos <= last; ++pos) {
            const char c = At(pos);
            if (c == '#') return out;
            if (c == '\0') ended = true;
            if (!ended) out.push_back(c);
        }
        pos = last;
        return out;
    }

    // A short field: characters up to the next "#" or the end of the body; only the first
    // `keep` are kept. `pos` ends on the "#" or at the end of the body.
    std::string TakeShortField(std::size_t& pos, std::size_t keep) const
    {
        std::string out;
        bool ended = false;
        for (; pos < body_.size() && body_[pos] != '#'; ++pos) {
            if (body_[pos] == '\0') ended = true;
            if (!ended && out.size() < keep) out.push_back(body_[pos]);
        }
        return out;
    }

    // The field that starts at `pos`: characters up to the next "#" or the end of the body.
    // `pos` ends on the "#" or at the end of the body.
    std::string_view Field(std::size_t& pos) const
    {
        if (pos >= body_.size()) return {};
        const std::size_t start = pos;
        while (pos < body_.size() && body_[pos] != '#') ++pos;
        return body_.substr(start, pos - start);
    }

private:
    std::string_view body_;
};

int FlagOf(char c)
{
    return c == '0' ? 0 : 1;
}

// At most three characters, so no overflow.
int NumberOf(const std::string& field)
{
    if (field.empty() || field[0] < '0' || field[0] > '9') return 0;
    return static_cast<int>(common::LeadingInteger(field));
}

// The service name: past the first five "#" of the text, runs of "#" there count as one
// separator, then everything up to the next "#" or the end.
std::string ServiceNameOf(std::string_view wide)
{
    std::size_t pos = 0;
    for (int hashes = 0; hashes < 5; ++hashes) {
        pos = wide.find('#', pos);
        if (pos == std::string_view::npos) return {};
        ++pos;
    }
    while (pos < wide.size() && wide[pos] == '#') ++pos;
    const std::size_t end = wide.find('#', pos);
    return std::string(wide.substr(pos, end == std::string_view::npos ? end : end - pos));
}

}  // namespace

AccountReply DecodeAccountReply(std::string_view body)
{
    body = body.substr(0, std::min(body.size(), kAccountReplyCapacity));
    const ReplyBytes reply(body);
    AccountReply out;

    switch (reply.At(4)) {
        case '0':
            out.status = AccountStatus::Accepted;
            break;
        case '1':
            out.status = AccountStatus::WrongCredentials;
            return out;
        default:
            out.status = AccountStatus::Rejected;
            return out;
    }

    std::size_t pos = 7;
    out.validity = platform::Latin1ToUtf8(reply.TakeUntilHash(pos, kValidityLast));
    pos += 2;  // the "#" and one unread character
    out.balance = platform::Latin1ToUtf8(reply.TakeUntilHash(pos, kBalanceLast)) + "元";
    ++pos;  // the "#"
    out.alreadyOnline = FlagOf(reply.At(pos));
    pos += 2;  // the flag and one unread character
    const std::string tier = reply.TakeShortField(pos, kNumberField);
    ++pos;
    const std::string group = reply.TakeShortField(pos, kNumberField);
    out.updateFlag = FlagOf(reply.At(5));

    // The offer names its version in the field after the service name. The service name is
    // then read from the text before it, so that an empty service name does not take it.
    std::size_t serviceEnd = body.size();
    if (out.updateFlag == 1 && pos < body.size()) {
        ++pos;  // the "#" after the line group
        reply.Field(pos);
        if (pos < body.size()) {
            serviceEnd = pos + 1;
            ++pos;
            const std::string_view offered = reply.Field(pos);
            if (offered.size() <= common::kMaxReleaseVersionBytes &&
                offered.find('\0') == std::string_view::npos)
                out.offeredVersion = std::string(offered);
        }
    }

    if (!tier.empty() && tier[0] == '-') {
        out.serviceTier = -1;
        out.lineGroup = -1;
        out.serviceName = std::string(common::kNoServiceName);
    } else {
        out.serviceTier = NumberOf(tier);
        out.lineGroup = NumberOf(group);
        std::string_view text = body.substr(0, serviceEnd);
        if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
        const std::string wide = platform::AnsiToUtf8(text.substr(0, text.find('\0')));
        out.serviceName = ServiceNameOf(common::CutToUtf16Units(wide, kWideLimit));
    }
    out.expiredFlag = FlagOf(reply.At(6));
    return out;
}

}  // namespace ombrix::service
