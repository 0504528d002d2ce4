// The languages a text layer can be recognised in.
#include "pdfengine_ocr.h"

#include "voralix_translation.h"
#include "voralix_pipeline.h"

namespace voralix {

std::vector<std::string> ocrLanguages()
{
    return vrx_ocr_installed_languages();
}

// An empty result means nothing is missing; otherwise it is a translated phrase giving the problem
// and what is installed.
std::string ocrLanguageProblem(const std::string& languages)
{
    const std::string missing = vrx_ocr_missing_language(languages);
    if (missing.empty())
        return std::string();
    std::string installed;
    for (const std::string& l : vrx_ocr_installed_languages())
        installed += (installed.empty() ? "" : ", ") + l;
    // If "deu+xyz" comes back whole for the request "deu+xyz", the first wording quotes it entire;
    // if only "xyz" comes back, that one language is reported as not installed.
    const std::string what = missing == languages && missing.find('+') != std::string::npos
                                 ? fill(tr("\"{1}\" does not name text recognition languages"), {languages})
                                 : fill(tr("the text recognition language \"{1}\" is not installed"), {missing});
    // fill() never rescans the values it inserts, so a "{2}" within the requested name, already
    // part of the phrase, stays plain text.
    return installed.empty() ? fill(tr("{1}; no language is installed"), {what})
                             : fill(tr("{1}; installed: {2}"), {what, installed});
}

std::string ocrRotateProblem()
{
    return vrx_ocr_orientation_installed()
               ? std::string()
               : tr("the orientation detection data osd (package tesseract-ocr-osd) is not installed");
}

}  // namespace voralix
