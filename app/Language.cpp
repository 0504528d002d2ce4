#include "Language.h"

#include <clocale>

#include <libintl.h>

#include <wx/translation.h>

#include "PathText.h"
#include "voralix_translation.h"

void useThePersonsLanguage()
{
    // The run's texts come through the C library, the dialog's through the
    // toolkit; both read the same catalog, and the toolkit takes the language
    // the C library found (which heeds LANGUAGE as the command line does).
    // The run's texts arrive as UTF-8 whatever the locale's encoding. The
    // toolkit keeps the "C" locale; only the language of messages and the
    // encoding are taken from the person's, so that numbers keep the full
    // stop everywhere.
    // A locale that is not installed leaves "C": the texts stay English.
    static_cast<void>(std::setlocale(LC_CTYPE, ""));
    static_cast<void>(std::setlocale(LC_MESSAGES, ""));
    const std::string catalogs = voralix::bindCatalog(voralix::programFolder());
    ::bind_textdomain_codeset(voralix::textDomain, "UTF-8");
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(fromPath(catalogs));

    auto* translations = new wxTranslations;
    const std::string language = voralix::catalogLanguage();
    translations->SetLanguage(language.empty() ? wxString(wxT("en")) : wxString::FromUTF8(language));
    wxTranslations::Set(translations);
    translations->AddStdCatalog();
    translations->AddCatalog(wxString::FromUTF8(voralix::textDomain));
}
