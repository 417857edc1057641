/*
 * Reads and writes AMF0, the value encoding of FLV script data. One Parser walks the grammar in
 * two modes: it either builds Values or only steps over them. read() builds, with a memory budget
 * scaled to the input. EncodedObject::read() steps over each top-level property's value and
 * records its byte offsets, so a property can be found, decoded later or copied out unchanged.
 * Malformed input is thrown inside as Malformed and comes out as an empty optional. write()
 * encodes Values back.
 */
#include "flv/amf0.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <utility>

namespace tl::flv::amf0 {

namespace {

// Bounds recursion through nested objects and arrays: a value at depth 65 throws instead of
// exhausting the stack.
constexpr int kMaxDepth = 64;
// Inside an object, an empty key (two zero bytes) followed by this byte ends the property list.
constexpr std::uint8_t kObjectEnd = 0x09;
// What the values read() builds may cost, against the bytes they are read from: a Value is a
// hundred bytes and more, a null in a file one, and a file may hold millions of them.
constexpr std::size_t kCostPerByte = 2;
// Lets small inputs build freely: for 100 bytes the budget is 2 * 100 + 1048576 = 1048776 bytes.
constexpr std::size_t kCostSlack = std::size_t{1} << 20;

// Thrown inside the reader only; read() turns it into an empty result.
struct Malformed {};

// One reading of the grammar, for two purposes: building values, and going over them without
// (to check them and find their ends). Building stops at `budget` bytes of memory built.
class Parser {
public:
    // With the default budget of 0 only the skipping mode can work: the first spend() while
    // building throws.
    Parser(std::span<const std::uint8_t> data, std::size_t pos, std::size_t budget = 0)
        : data_(data), pos_(pos), budget_(budget) {}

    std::size_t pos() const { return pos_; }

    // Reads a value into `out`, or over it when `out` is null.
    void value(int depth, Value* out) {
        if (depth > kMaxDepth)
            throw Malformed{};
        // The type byte is cast without a check; a byte naming no known type reaches the default
        // case and throws.
        const auto type = static_cast<Type>(u8());
        // When skipping, the scalar fields land in scratch_; text, properties and elements are
        // only filled, and only spent for, when out is non-null.
        Value& v = out ? *out : scratch_;
        v.type = type;
        switch (type) {
        case Type::Number:
            v.number = f64();
            break;
        case Type::Boolean:
            v.boolean = u8() != 0;
            break;
        case Type::String:
            text(u16(), out);
            break;
        case Type::LongString:
        case Type::XmlDocument:
            text(u32(), out);
            break;
        case Type::Null:
        case Type::Undefined:
            break;
        case Type::Reference:
            v.reference = u16();
            break;
        case Type::Date:
            v.number = f64();
            v.timezone = static_cast<std::int16_t>(u16());
            break;
        case Type::TypedObject:
            text(u16(), out);
            properties(depth, out);
            break;
        case Type::EcmaArray:
            u32(); // a hint only: the end marker decides
            properties(depth, out);
            break;
        case Type::Object:
            properties(depth, out);
            break;
        case Type::StrictArray:
            elements(depth, out);
            break;
        default:
            throw Malformed{};
        }
    }

    // Reads the properties up to the end marker, calling each(keyPos, keyLen) for every one,
    // which is to read its value.
    template <class Each> void eachProperty(Each&& each) {
        for (;;) {
            // Some writers end the last object with the tag instead of the end marker.
            if (pos_ == data_.size())
                return;
            const std::size_t keyLen = u16();
            need(keyLen);
            const std::size_t keyPos = pos_;
            pos_ += keyLen;
            // An empty key followed by any other byte is an ordinary property with an empty name,
            // not an end.
            if (keyLen == 0 && pos_ < data_.size() && data_[pos_] == kObjectEnd) {
                ++pos_;
                return;
            }
            each(keyPos, keyLen);
        }
    }

    std::string_view view(std::size_t pos, std::size_t len) const {
        // No bounds check here: callers have already passed need() for this range.
        return {reinterpret_cast<const char*>(&data_[pos]), len};
    }
    std::uint8_t u8() {
        need(1);
        return data_[pos_++];
    }
    std::uint16_t u16() {
        need(2);
        pos_ += 2;
        return loadU16(&data_[pos_ - 2]);
    }
    std::uint32_t u32() {
        need(4);
        pos_ += 4;
        return loadU32(&data_[pos_ - 4]);
    }

private:
    void properties(int depth, Value* out) {
        eachProperty([&](std::size_t keyPos, std::size_t keyLen) {
            if (!out) {
                value(depth + 1, nullptr);
                return;
            }
            // Charged before the property is added, so an exhausted budget throws before memory
            // grows.
            spend(sizeof(Property) + keyLen);
            Property& p = out->properties.emplace_back();
            p.key = view(keyPos, keyLen);
            value(depth + 1, &p.value);
        });
    }
    void elements(int depth, Value* out) {
        const std::uint32_t count = u32();
        // Every element takes at least one byte, which bounds what a lying count can cost.
        if (count > data_.size() - pos_)
            throw Malformed{};
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!out) {
                value(depth + 1, nullptr);
                continue;
            }
            Value element;
            value(depth + 1, &element);
            // Elements are kept as plain doubles while every one so far is a Number; once elements
            // is non-empty, later numbers go there as Values too.
            if (element.type == Type::Number && out->elements.empty()) {
                spend(sizeof(double));
                out->numbers.push_back(element.number);
                continue;
            }
            // Not numbers only after all: every element becomes a Value.
            spend(sizeof(Value) * (out->numbers.size() + 1));
            for (const double n : out->numbers)
                out->elements.push_back(Value::makeNumber(n));
            out->numbers.clear();
            out->elements.push_back(std::move(element));
        }
    }
    void text(std::size_t len, Value* out) {
        need(len);
        if (out) {
            spend(len);
            out->text = view(pos_, len);
        }
        pos_ += len;
    }
    void spend(std::size_t bytes) {
        // An exhausted budget counts as malformed input, so read() returns nothing rather than
        // building a huge value.
        if (bytes > budget_)
            throw Malformed{};
        budget_ -= bytes;
    }
    void need(std::size_t n) const {
        // Compared against the bytes left rather than pos_ + n, so a huge n cannot wrap around.
        if (n > data_.size() - pos_)
            throw Malformed{};
    }
    double f64() {
        need(8);
        pos_ += 8;
        return loadF64(&data_[pos_ - 8]);
    }

    std::span<const std::uint8_t> data_;
    std::size_t pos_;
    std::size_t budget_; // bytes that building values may still cost
    Value scratch_;      // where the numbers of values gone over go: built, they cost time
};

void writeProperties(Bytes& out, const std::vector<Property>& props) {
    for (const Property& p : props) {
        writeKey(out, p.key);
        write(out, p.value);
    }
    // The end sequence: a zero-length key, then the end marker.
    out.insert(out.end(), {0, 0, kObjectEnd});
}

void writeLongText(Bytes& out, const std::string& text) {
    // The length is cut to 32 bits.
    appendU32(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

} // namespace

void writeKey(Bytes& out, std::string_view key) {
    // A key longer than 65535 bytes is written cut to its first 65535 bytes, so the length prefix
    // and the bytes agree.
    const auto len = static_cast<std::uint16_t>(std::min<std::size_t>(key.size(), 0xFFFF));
    appendU16(out, len);
    out.insert(out.end(), key.begin(), key.begin() + len);
}

Value Value::makeNumber(double v) {
    Value value;
    value.type = Type::Number;
    value.number = v;
    return value;
}

Value Value::makeBoolean(bool v) {
    Value value;
    value.type = Type::Boolean;
    value.boolean = v;
    return value;
}

Value Value::makeString(std::string v) {
    Value value;
    value.type = Type::String;
    value.text = std::move(v);
    return value;
}

Value Value::makeObject(std::vector<Property> props) {
    Value value;
    value.type = Type::Object;
    value.properties = std::move(props);
    return value;
}

Value Value::makeEcmaArray(std::vector<Property> props) {
    // Built as an Object and only the type changed, so both share the property layout.
    Value value = makeObject(std::move(props));
    value.type = Type::EcmaArray;
    return value;
}

// The same all-numbers form the parser builds; elements stays empty.
Value Value::makeNumberArray(std::vector<double> items) {
    Value value;
    value.type = Type::StrictArray;
    value.numbers = std::move(items);
    return value;
}

Value Value::makeStrictArray(std::vector<Value> items) {
    Value value;
    value.type = Type::StrictArray;
    value.elements = std::move(items);
    return value;
}

const Value* Value::find(std::string_view key) const {
    // A linear scan; with duplicate keys the first one wins.
    for (const Property& p : properties)
        if (p.key == key)
            return &p.value;
    return nullptr;
}

Value* Value::find(std::string_view key) {
    return const_cast<Value*>(static_cast<const Value*>(this)->find(key));
}

void Value::set(std::string key, Value value) {
    // Replaces the first match in place, keeping property order; otherwise appends.
    if (Value* existing = find(key))
        *existing = std::move(value);
    else
        properties.push_back({std::move(key), std::move(value)});
}

bool Value::operator==(const Value& o) const {
    // NaN is a legal number in metadata; a value read back must still equal the one written.
    const auto sameBits = [](double a, double b) {
        // Comparing bits makes a NaN equal to a NaN with the same bits, and makes 0.0 and -0.0
        // differ.
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    };
    // All fields are compared whatever the type, so fields a type does not use must match as well.
    return type == o.type && sameBits(number, o.number) && boolean == o.boolean &&
           timezone == o.timezone && reference == o.reference && text == o.text &&
           properties == o.properties && elements == o.elements &&
           std::equal(numbers.begin(), numbers.end(), o.numbers.begin(), o.numbers.end(), sameBits);
}

// `pos` is advanced past the value only on success; on failure it is left as it was.
std::optional<Value> read(std::span<const std::uint8_t> data, std::size_t& pos) {
    try {
        // The budget counts only the bytes from pos on; min() keeps a pos past the end from
        // wrapping the subtraction.
        Parser parser(data, pos,
                      kCostPerByte * (data.size() - std::min(pos, data.size())) + kCostSlack);
        Value v;
        parser.value(0, &v);
        pos = parser.pos();
        return v;
    } catch (const Malformed&) {
        return std::nullopt;
    }
}

std::optional<std::string> readScriptName(std::span<const std::uint8_t> body, std::size_t& pos) {
    try {
        // No spend() happens here, so the zero budget is enough.
        Parser parser(body, pos);
        if (parser.u8() != static_cast<std::uint8_t>(Type::String))
            return std::nullopt;
        const std::size_t len = parser.u16();
        const std::size_t at = parser.pos();
        if (len > body.size() - at)
            return std::nullopt;
        pos = at + len;
        return std::string(parser.view(at, len));
    } catch (const Malformed&) {
        return std::nullopt;
    }
}

std::optional<EncodedObject> EncodedObject::read(Bytes bytes, std::size_t pos) {
    // Entry offsets are stored as 32-bit numbers, so larger buffers are refused.
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    EncodedObject object;
    try {
        Parser parser(bytes, pos);
        const auto type = static_cast<Type>(parser.u8());
        if (type != Type::Object && type != Type::EcmaArray)
            return std::nullopt;
        if (type == Type::EcmaArray)
            parser.u32(); // a hint only
        parser.eachProperty([&](std::size_t keyPos, std::size_t keyLen) {
            // The object itself is depth 0, so each value is read at depth 1, as properties()
            // would read it.
            parser.value(1, nullptr);
            // start is keyPos - 2, which takes in the key's length prefix; value is where the key
            // ends; end is past the value.
            object.entries_.push_back({static_cast<std::uint32_t>(keyPos - 2),
                                       static_cast<std::uint32_t>(keyPos + keyLen),
                                       static_cast<std::uint32_t>(parser.pos())});
        });
    } catch (const Malformed&) {
        return std::nullopt;
    }
    // The bytes are kept only on success, so every stored offset points into a buffer that parsed.
    object.bytes_ = std::move(bytes);
    return object;
}

void write(Bytes& out, const Value& v) {
    // Example: a 70000-byte String is written as LongString with a 32-bit length, so writeKey's
    // 65535-byte cut never applies to values.
    const bool longText = v.type == Type::String && v.text.size() > 0xFFFF;
    appendU8(out, static_cast<std::uint8_t>(longText ? Type::LongString : v.type));
    switch (v.type) {
    case Type::Number:
        appendF64(out, v.number);
        break;
    case Type::Boolean:
        appendU8(out, v.boolean ? 1 : 0);
        break;
    case Type::String:
        if (longText)
            writeLongText(out, v.text);
        else
            writeKey(out, v.text);
        break;
    case Type::LongString:
    case Type::XmlDocument:
        writeLongText(out, v.text);
        break;
    case Type::Null:
    case Type::Undefined:
        break;
    case Type::Reference:
        appendU16(out, v.reference);
        break;
    case Type::Date:
        appendF64(out, v.number);
        appendU16(out, static_cast<std::uint16_t>(v.timezone));
        break;
    case Type::TypedObject:
        writeKey(out, v.text);
        writeProperties(out, v.properties);
        break;
    case Type::EcmaArray:
        // The count hint is written as the number of properties, which readers ignore in favour of
        // the end marker.
        appendU32(out, static_cast<std::uint32_t>(v.properties.size()));
        writeProperties(out, v.properties);
        break;
    case Type::Object:
        writeProperties(out, v.properties);
        break;
    case Type::StrictArray:
        // The count covers both vectors, and numbers are written before elements.
        appendU32(out, static_cast<std::uint32_t>(v.elements.size() + v.numbers.size()));
        for (const double n : v.numbers) {
            appendU8(out, static_cast<std::uint8_t>(Type::Number));
            appendF64(out, n);
        }
        for (const Value& e : v.elements)
            write(out, e);
        break;
    }
}

std::string_view EncodedObject::key(std::size_t i) const {
    const Entry& e = entries_[i];
    // The key lies between the two-byte length prefix and the value's start.
    return {reinterpret_cast<const char*>(&bytes_[e.start + 2]), e.value - e.start - 2};
}

std::span<const std::uint8_t> EncodedObject::encoded(std::size_t i) const {
    const Entry& e = entries_[i];
    // The span holds key length, key and value, exactly as they would be written inside an object.
    return std::span(bytes_).subspan(e.start, e.end - e.start);
}

std::optional<std::size_t> EncodedObject::find(std::string_view name) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (key(i) == name)
            return i;
    return std::nullopt;
}

std::optional<Value> EncodedObject::value(std::string_view name) const {
    const auto i = find(name);
    if (!i)
        return std::nullopt;
    const Entry& e = entries_[*i];
    std::size_t pos = 0;
    // Decodes on every call; the result is empty when the name is absent.
    return amf0::read(std::span(bytes_).subspan(e.value, e.end - e.value), pos);
}

void EncodedObject::eraseIf(const std::function<bool(std::size_t)>& drop) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (!drop(i))
            entries_[kept++] = entries_[i];
    entries_.resize(kept);
}

void writeScriptName(Bytes& out, std::string_view name) {
    // The name is written in key form after a String marker, the shape readScriptName reads.
    appendU8(out, static_cast<std::uint8_t>(Type::String));
    writeKey(out, name);
}

} // namespace tl::flv::amf0
