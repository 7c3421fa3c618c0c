/*
 * Takes the message an error carries, closes it with a stop where needed and appends an address
 * error's hint.
 */
#include "ErrorMessage.h"

#include "Address.h"
#include "Conversions.h"

namespace lpt {

std::string DisplayMessage(const std::exception& error) {
    const auto* convert = dynamic_cast<const EConvertError*>(&error);
    const auto* address = dynamic_cast<const AddressError*>(&error);
    std::string text = convert != nullptr   ? convert->message()
                       : address != nullptr ? address->message()
                                            : std::string(error.what());
    // Unsigned, so that a last byte above 127 sorts after '.' even where char is signed.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    if (address != nullptr)
        text += " " + address->hint();
    return text;
}

} // namespace lpt
