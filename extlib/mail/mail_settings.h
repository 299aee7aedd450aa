#pragma once
// The registry key of the mail settings, shared by the mail settings form and the error-mail form.
#include <string>

// Below HKEY_CURRENT_USER; the product's settings key with its subkey "Mailsettings".
inline const std::string MailSettingsKey = "\\SOFTWARE\\NORVANE\\Pellmoor\\Mailsettings";

// Value names.
inline const char* const MailServerValue = "OgServer";
inline const char* const MailUserValue = "UID";
inline const char* const MailFromAddressValue = "FromA";
inline const char* const MailFromNameValue = "FromN";
inline const char* const MailPortValue = "Port";
inline const char* const MailEncodeValue = "Encode";
