// The languages a text layer can be recognised in.
#include "pdfengine_ocr.h"
#include "voralix_pipeline.h"

namespace voralix {

std::vector<std::string> ocrLanguages()
{
    return vrx_ocr_installed_languages();
}

std::string ocrLanguageProblem(const std::string& languages)
{
    const std::string missing = vrx_ocr_missing_language(languages);
    if (missing.empty())
        return std::string();
    std::string installed;
    for (const std::string& l : vrx_ocr_installed_languages())
        installed += (installed.empty() ? "" : ", ") + l;
    const std::string what = missing == languages && missing.find('+') != std::string::npos
                                 ? "\"" + languages + "\" does not name text recognition languages"
                                 : "the text recognition language \"" + missing + "\" is not installed";
    return what + (installed.empty() ? "; no language is installed" : "; installed: " + installed);
}

}  // namespace voralix
