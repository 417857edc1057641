#pragma once

// AMF0, the encoding of script data tags (onMetaData, cue points). Values keep their order and
// every key, known to us or not, so a round trip loses nothing.

#include "flv/byte_io.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tl::flv::amf0 {

enum class Type : std::uint8_t {
    Number = 0x00,
    Boolean = 0x01,
    String = 0x02,
    Object = 0x03,
    Null = 0x05,
    Undefined = 0x06,
    Reference = 0x07,
    EcmaArray = 0x08,
    StrictArray = 0x0A,
    Date = 0x0B,
    LongString = 0x0C,
    XmlDocument = 0x0F,
    TypedObject = 0x10,
};

struct Property;

struct Value {
    Type type = Type::Null;
    double number = 0;                // Number; Date: milliseconds since 1970
    bool boolean = false;             // Boolean
    std::int16_t timezone = 0;        // Date
    std::uint16_t reference = 0;      // Reference
    std::string text;                 // String, LongString, XmlDocument; TypedObject: class name
    std::vector<Property> properties; // Object, EcmaArray, TypedObject
    std::vector<Value> elements;      // StrictArray
    // A StrictArray of numbers only is held here instead of in `elements`: keyframe indexes run
    // to hundreds of thousands of numbers, and a full Value for each would cost ten times more.
    std::vector<double> numbers;

    static Value makeNumber(double v);
    static Value makeBoolean(bool v);
    static Value makeString(std::string v);
    static Value makeObject(std::vector<Property> props);
    static Value makeEcmaArray(std::vector<Property> props);
    static Value makeStrictArray(std::vector<Value> items);
    static Value makeNumberArray(std::vector<double> items);

    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    // Replaces the value of `key`, or appends it when absent.
    void set(std::string key, Value value);

    bool operator==(const Value&) const;
};

struct Property {
    std::string key;
    Value value;
    bool operator==(const Property&) const = default;
};

// Reads one value at `pos` and advances it; empty when the bytes end early, the nesting is
// absurdly deep, a type is one we cannot skip over, or the values would take memory out of all
// proportion to their bytes (millions of small ones: see EncodedObject).
std::optional<Value> read(std::span<const std::uint8_t> data, std::size_t& pos);
// Reads the name that starts every script data body ("onMetaData", "onCuePoint", ...).
std::optional<std::string> readScriptName(std::span<const std::uint8_t> body, std::size_t& pos);

void write(Bytes& out, const Value& value);
void writeScriptName(Bytes& out, std::string_view name);
// A property's key, as it stands before the property's value.
void writeKey(Bytes& out, std::string_view key);

// The properties of an object or ECMA array as they stand encoded, each value read only when
// asked for: an onMetaData may hold millions of small values, and a Value for each would cost a
// hundred times the bytes it takes. It takes a small multiple of its bytes, and written back,
// each property is the same bytes again.
class EncodedObject {
public:
    // The object or ECMA array that starts at `pos` of `bytes`, which it keeps; empty when there
    // is none, or it is malformed in any of its values, as read() sees them.
    static std::optional<EncodedObject> read(Bytes bytes, std::size_t pos);

    std::size_t size() const { return entries_.size(); }
    std::string_view key(std::size_t i) const;
    // Property `i` as written: its key, then its value.
    std::span<const std::uint8_t> encoded(std::size_t i) const;
    // The first property named `key`.
    std::optional<std::size_t> find(std::string_view key) const;
    // The value of the first property named `key`, read; empty when there is none, or read()
    // refuses it.
    std::optional<Value> value(std::string_view key) const;
    // Drops the properties `drop` names by their place.
    void eraseIf(const std::function<bool(std::size_t)>& drop);

private:
    EncodedObject() = default;

    struct Entry {
        std::uint32_t start; // of the key's length
        std::uint32_t value;
        std::uint32_t end;
    };
    Bytes bytes_;
    std::vector<Entry> entries_;
};

} // namespace tl::flv::amf0
