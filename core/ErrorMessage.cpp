#include "ErrorMessage.h"

#include "Conversions.h"

namespace lpt {

std::string DisplayMessage(const std::exception& error) {
    const auto* convert = dynamic_cast<const EConvertError*>(&error);
    std::string text = convert != nullptr ? convert->message() : std::string(error.what());
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

} // namespace lpt
