// One JSON object per line for the batch report. File names are bytes, not
// text: valid UTF-8 passes through, every byte that is not part of valid
// UTF-8 is written as \udcXX (XX its value), the convention by which Python
// (os.fsdecode, json) turns such names back into the same bytes.
#pragma once

#include <string>
#include <vector>

namespace voralixcli {

// `text` as a JSON string, quotes included.
std::string jsonString(const std::string& text);

// Builds {"key":value,...} in the order the fields are added.
class JsonLine {
public:
    JsonLine& text(const std::string& key, const std::string& value);
    JsonLine& texts(const std::string& key, const std::vector<std::string>& values);
    JsonLine& number(const std::string& key, unsigned long long value);
    // Seconds with millisecond precision, written without the locale.
    JsonLine& seconds(const std::string& key, double value);
    // The object and a newline.
    std::string str() const;

private:
    void key(const std::string& k);
    std::string body_;
};

}  // namespace voralixcli
