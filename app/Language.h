// The dialog's texts in the person's language: the program's catalog and the
// toolkit's own, in the language the C library chose for the run's texts.
#pragma once

// Called once the toolkit has adopted the person's locale.
void useThePersonsLanguage();
