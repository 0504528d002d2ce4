// The person's language for the texts of both front ends: one catalog of
// translations ("voralix"), found beside the program in the build tree or in
// the installed share/locale, and the calls that look texts up in it.
#pragma once

#include <initializer_list>
#include <string>

namespace voralix {

// The name of the program's catalog (voralix.mo).
extern const char* const textDomain;

// Makes the catalog of the program that runs from `programFolder` known to
// the C library: the installed share/locale beside the program's folder, or,
// for a program of the build tree, the catalogs built there. Returns the
// folder chosen. The process's LC_MESSAGES (and LC_CTYPE) decide the
// language, with LANGUAGE as the person's list of preferences.
std::string bindCatalog(const std::string& programFolder);

// The folder of the running program (resolved, without a trailing slash).
std::string programFolder();

// The language of the catalog in use ("de"), or an empty text when texts
// stay as written (English).
std::string catalogLanguage();

// `text` in the person's language (the text itself where the catalog has
// none).
std::string tr(const char* text);
// The wording for `count` things in the person's language.
std::string trn(const char* singular, const char* plural, unsigned long count);

// `pattern` with {1}, {2}, ... replaced by the values in that order, so that
// a translation can place each value where its language wants it. Nothing
// in a value is read as a placeholder.
std::string fill(const std::string& pattern, std::initializer_list<std::string> values);

}  // namespace voralix
