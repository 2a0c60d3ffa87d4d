// verifax-gen-saft: writes a large, structurally sound SAF-T (PT) file for benchmarks.
//
// The file has a valid header, customers, products, a tax table and sales invoices whose
// lines all carry a unit of measure; a chosen number of lines, spread evenly through the
// invoices by byte position, get an empty <UnitOfMeasure></UnitOfMeasure> instead. Nothing
// else in the file needs repairing. The output depends only on the options (seed included).
//
// With --schema-valid the file is one that the official SAF-T (PT) 1.04_01 schema (XSD 1.1)
// accepts, with control totals that add up: a numeric certificate number, and beside the
// invoices (FT) simplified invoices (FS), invoice-receipts (FR) with their payment, credit
// notes (NC) whose lines are debits, cancelled documents (status A, left out of the
// totals) and, after the invoices, receipts (RG) of some of them.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The defaults quoted here repeat the initial values in Options, so a change to one has to be made
// in the other. The text goes to stdout for --help and to stderr after a usage error.
constexpr std::string_view kUsage =
    "Usage: verifax-gen-saft [options] -o FILE\n"
    "Writes a structurally valid SAF-T (PT) file of about the requested size.\n"
    "\n"
    "  --size BYTES          approximate size (suffixes K, M, G: binary units; default 64M)\n"
    "  --blank-units N       lines given an empty <UnitOfMeasure>, spread evenly (default 0)\n"
    "  --encoding ENC        cp1252 (default), utf8bom (EF BB BF, then UTF-8) or utf16le\n"
    "                        (FF FE, then UTF-16 little-endian)\n"
    "  --crlf | --lf | --mixed\n"
    "                        line ends: CR LF (default), LF, or in turn CR LF, LF, CR LF, CR\n"
    "  --seed N              seed of the pseudo-random content (default 1)\n"
    "  --schema-valid        a file that the official schema (XSD 1.1) accepts, control\n"
    "                        totals included, with credit notes, cancelled documents and\n"
    "                        receipts; no blank units\n"
    "  -o, --output FILE     file to write\n"
    "  -h, --help            show this text\n"
    "\n"
    "Prints one summary line on stdout. Exit status: 0 written, 1 I/O error, 64 bad usage.\n";

// This limit keeps the arithmetic in NextLineIsBlank within 64 bits. With N at the limit both
// factors there are at most 2,000,000,000, so their product stays under 4 * 10^18, below the
// 64-bit maximum of about 1.8 * 10^19.
constexpr std::uint64_t kMaxBlankUnits = 1000000000;

// Thrown by ParseCount and ParseOptions for a bad command line. main catches it around the parsing
// and turns it into the usage text and exit status 64, whereas a failure during generation gives
// status 1.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// kUtf16LE affects the XML declaration and the final conversion in main. Until then its text is
// handled as UTF-8, exactly like kUtf8Bom without the three leading bytes.
enum class Encoding { kCp1252, kUtf8Bom, kUtf16LE };
enum class LineEnds { kCrLf, kLf, kMixed };

// Generator keeps a reference to this struct, so it must outlive the generator and stay unchanged
// while the file is written.
struct Options {
  // 64 MiB. For UTF-16 output the size applies to the intermediate UTF-8 text, so the finished
  // file is nearly twice as large.
  std::uint64_t size = 64ull << 20;
  std::uint64_t blank_units = 0;
  Encoding encoding = Encoding::kCp1252;
  LineEnds line_ends = LineEnds::kCrLf;
  std::uint64_t seed = 1;
  bool schema_valid = false;
  std::string output;
};

// Reads an unsigned decimal number, optionally followed by one binary unit letter. An empty text,
// a sign, an overflowing number or trailing characters all end in UsageError, so a caller gets
// either a complete value or an exception.
std::uint64_t ParseCount(std::string_view name, std::string_view text, bool allow_suffix) {
  std::uint64_t value = 0;
  // from_chars stops at the first character that is not a digit, and `end` then marks where a
  // suffix may begin. A value too large for 64 bits is reported through `ec` and rejected below.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  std::string_view rest(end, text.data() + text.size() - end);
  if (ec != std::errc() || end == text.data()) {
    throw UsageError("invalid number for " + std::string(name) + ": " + std::string(text));
  }
  if (allow_suffix && rest.size() == 1) {
    static constexpr std::string_view kSuffixes = "KMG";
    // Clearing bit 0x20 turns a lower-case letter into its capital, so "64m" and "64M" are the
    // same.
    if (auto unit = kSuffixes.find(static_cast<char>(rest[0] & ~0x20));
        unit != std::string_view::npos) {
      // The position in "KMG" gives the power of 1024: M is at index 1, so the shift is 10 * 2 =
      // 20 and "64M" becomes 64 << 20 = 67108864.
      const int shift = 10 * static_cast<int>(unit + 1);
      // The value is shifted only if no bits would be lost. Otherwise control falls through with
      // `rest` still holding the suffix, and the check below rejects the text.
      if (value <= (UINT64_MAX >> shift)) return value << shift;
    }
  }
  if (!rest.empty()) {
    throw UsageError("invalid number for " + std::string(name) + ": " + std::string(text));
  }
  return value;
}

/// Parses the command line; returns false when only the help text was asked for.
bool ParseOptions(int argc, char** argv, Options& options) {
  // A later option overrides an earlier one of the same kind. Rules that involve several options
  // are checked after the loop, so their order on the command line does not matter.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view name = arg;
    std::string_view inline_value;
    bool has_inline = false;
    // Long options alone are split at '=', so "--size=1G" and "--size 1G" are equal while "-o"
    // always takes its value from the next argument.
    if (arg.starts_with("--")) {
      if (auto eq = arg.find('='); eq != std::string_view::npos) {
        name = arg.substr(0, eq);
        inline_value = arg.substr(eq + 1);
        has_inline = true;
      }
    }
    // Gives the option's value from after '=' or from the next argument. The second case advances
    // `i`, so it must be called exactly once for an option that takes a value and not at all for a
    // flag.
    auto value = [&]() -> std::string_view {
      if (has_inline) return inline_value;
      if (i + 1 >= argc) throw UsageError("missing value for " + std::string(name));
      return argv[++i];
    };
    if (name == "-h" || name == "--help") {
      std::cout << kUsage;
      return false;
    } else if (name == "--size") {
      options.size = ParseCount(name, value(), true);
    } else if (name == "--blank-units") {
      options.blank_units = ParseCount(name, value(), false);
      if (options.blank_units > kMaxBlankUnits) throw UsageError("too many blank units");
    } else if (name == "--encoding") {
      std::string_view v = value();
      if (v == "cp1252") {
        options.encoding = Encoding::kCp1252;
      } else if (v == "utf8bom") {
        options.encoding = Encoding::kUtf8Bom;
      } else if (v == "utf16le") {
        options.encoding = Encoding::kUtf16LE;
      } else {
        throw UsageError("unknown encoding: " + std::string(v));
      }
    } else if (name == "--crlf" && !has_inline) {
      options.line_ends = LineEnds::kCrLf;
    } else if (name == "--lf" && !has_inline) {
      options.line_ends = LineEnds::kLf;
    } else if (name == "--mixed" && !has_inline) {
      options.line_ends = LineEnds::kMixed;
    } else if (name == "--seed") {
      options.seed = ParseCount(name, value(), false);
    } else if (name == "--schema-valid" && !has_inline) {
      options.schema_valid = true;
    } else if (name == "-o" || name == "--output") {
      options.output = std::string(value());
    } else {
      throw UsageError("unknown option: " + std::string(arg));
    }
  }
  // This also catches an empty value such as "--output=", because an empty path stands for "not
  // given".
  if (options.output.empty()) throw UsageError("no output file given (-o FILE)");
  if (options.schema_valid && options.blank_units > 0) {
    throw UsageError("--schema-valid writes no blank units (an empty UnitOfMeasure is invalid)");
  }
  return true;
}

/// Converts UTF-8 text to the output encoding. Only characters that Windows-1252 can hold
/// may appear in the generator's texts, so every encoding carries the same characters. A
/// UTF-16 file is written as UTF-8 first and converted at the end (see main).
std::string Encode(std::string_view utf8, Encoding encoding) {
  std::string out;
  // Each pass decodes one whole character, `len` bytes long. Decoding takes place even when the
  // bytes are then copied unchanged, so a malformed table entry is found under every encoding.
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    char32_t cp = 0;
    std::size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      // The lead byte holds the upper five bits and the continuation byte the lower six. For
      // example "ã" is C3 A3: (0x03 << 6) | 0x23 = 0xE3.
      cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      len = 2;
    } else if ((c & 0xF0) == 0xE0 && i + 2 < utf8.size()) {
      cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
      len = 3;
    } else {
      // Reached by a stray continuation byte, a sequence cut short by the end of the text, or a
      // four-byte character. main reports the exception and returns 1.
      throw std::logic_error("unsupported text in generator table");
    }
    // UTF-16 output takes this branch too, because the writer's byte stream stays UTF-8 until
    // ConvertToUtf16 runs.
    if (encoding != Encoding::kCp1252) {
      out.append(utf8.substr(i, len));
    } else if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out.push_back(static_cast<char>(cp));
    } else if (cp == U'€') {
      out.push_back('\x80');
    } else {
      throw std::logic_error("character outside Windows-1252 in generator table");
    }
    i += len;
  }
  return out;
}

/// xoshiro256** seeded through splitmix64: the same sequence on every platform, unlike the
/// standard distributions.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) {
    // Fills the four state words from successive steps of the seed. The mixing maps different
    // inputs to different outputs, so at most one word can be zero; xoshiro would stay stuck on an
    // all-zero state. This also makes seed 0 usable.
    for (auto& s : state_) {
      seed += 0x9E3779B97F4A7C15ull;
      std::uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      s = z ^ (z >> 31);
    }
  }

  std::uint64_t Next() {
    // The result is taken from the state before it is updated. The order of the updates below is
    // part of the algorithm, and a changed order would give a different sequence for every seed.
    const std::uint64_t result = Rotl(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = Rotl(state_[3], 45);
    return result;
  }

  /// A number in [0, n).
  std::uint32_t Below(std::uint32_t n) {
    // Scales the upper 32 bits of a draw to the range: 0x80000000 with n = 10 gives 5. The product
    // of two 32-bit numbers fits in 64 bits. Each call uses exactly one draw, so adding, removing
    // or reordering calls changes all the content generated after that point.
    return static_cast<std::uint32_t>(((Next() >> 32) * n) >> 32);
  }

 private:
  // `k` must lie between 1 and 63, since a shift by 64 is undefined. The callers pass 7 and 45.
  static std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::array<std::uint64_t, 4> state_;
};

/// Buffered writer of indented XML elements. Appends into one reused buffer and writes it
/// out in large blocks, so no element costs an allocation or a system call.
class XmlWriter {
 public:
  XmlWriter(std::ofstream& file, LineEnds line_ends) : file_(file), line_ends_(line_ends) {
    // Eol tests the size after a line has been appended, so the buffer runs past kFlushAt by up to
    // one line. The extra 64 KiB leaves room for that without reallocating.
    buffer_.reserve(kFlushAt + (1 << 16));
  }

  // The real byte offset in the written stream, unaffected by Flush, which moves the same count
  // from the buffer to flushed_. Patch needs this value, not Position.
  std::uint64_t Offset() const { return flushed_ + buffer_.size(); }
  /// The offset the text would have with every line end written as CR LF: the content
  /// that depends on positions is then the same whatever the line ends.
  std::uint64_t Position() const { return Offset() + short_ends_; }

  // Appends without escaping or converting, so the text must already be in the output encoding
  // with its markup escaped. It does not test the buffer size; that is left to the next Eol.
  void Raw(std::string_view text) { buffer_.append(text); }
  // Ends a line and, as the regular flushing point, keeps the buffer near its limit. A long run of
  // Raw calls without an Eol would let the buffer grow.
  void Eol() {
    switch (line_ends_) {
      case LineEnds::kCrLf:
        buffer_.append("\r\n");
        break;
      case LineEnds::kLf:
        buffer_.push_back('\n');
        ++short_ends_;
        break;
      case LineEnds::kMixed: {
        // The turn counter carries on through the whole file, so the pattern repeats every four
        // line ends regardless of which elements they close.
        const std::string_view end = kMixedEnds[mixed_turn_++ % std::size(kMixedEnds)];
        buffer_.append(end);
        // Adds 0 for CR LF and 1 for a lone LF or CR, so one cycle of four ends adds 2.
        short_ends_ += 2 - end.size();
        break;
      }
    }
    if (buffer_.size() >= kFlushAt) Flush();
  }

  /// Starts an element whose value the caller appends piecewise; End finishes it.
  void Begin(int depth, std::string_view tag) {
    Indent(depth);
    OpenTag(tag);
  }
  // Tags are not tracked: the caller must pass the name given to Begin, and likewise pair Open
  // with Close at the same depth.
  void End(std::string_view tag) {
    CloseTag(tag);
    Eol();
  }

  void Open(int depth, std::string_view tag) {
    Indent(depth);
    OpenTag(tag);
    Eol();
  }
  void Close(int depth, std::string_view tag) {
    Indent(depth);
    CloseTag(tag);
    Eol();
  }
  // `value` is copied as it stands, with no escaping. An empty value gives an opening tag directly
  // followed by its closing tag, which is how blank units are written.
  void Leaf(int depth, std::string_view tag, std::string_view value) {
    Indent(depth);
    OpenTag(tag);
    buffer_.append(value);
    CloseTag(tag);
    Eol();
  }
  void LeafInt(int depth, std::string_view tag, std::uint64_t value) {
    Indent(depth);
    OpenTag(tag);
    Int(value);
    CloseTag(tag);
    Eol();
  }
  /// Writes an amount in cents as units with two decimals ("12.05").
  void LeafMoney(int depth, std::string_view tag, std::uint64_t cents) {
    Indent(depth);
    OpenTag(tag);
    Money(cents);
    CloseTag(tag);
    Eol();
  }

  void Int(std::uint64_t value) {
    // 24 characters hold any 64-bit number, which has at most 20 digits. to_chars ignores the
    // locale, so no thousands separators can appear.
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    buffer_.append(digits, static_cast<std::size_t>(end - digits));
  }
  void Money(std::uint64_t cents) {
    // Works on whole cents throughout, so there is no floating-point rounding. 5 cents gives "0",
    // then '0' and '5', that is "0.05".
    Int(cents / 100);
    buffer_.push_back('.');
    buffer_.push_back(static_cast<char>('0' + cents / 10 % 10));
    buffer_.push_back(static_cast<char>('0' + cents % 10));
  }

  /// Overwrites bytes already written (the file must be seekable); used for totals that
  /// are only known at the end.
  void Patch(std::uint64_t offset, std::string_view bytes) {
    // The flush comes first because the target bytes may still be in the buffer. `bytes` must have
    // the length of the placeholder, or the neighbouring markup is overwritten. The final seek to
    // the end lets later blocks follow the existing text, and flushed_ stays as it is because the
    // file has not grown.
    Flush();
    file_.seekp(static_cast<std::streamoff>(offset));
    file_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file_.seekp(0, std::ios::end);
  }

  void Flush() {
    // A failed write sets the stream's error state and nothing is reported here. main finds it
    // after closing the file.
    file_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    flushed_ += buffer_.size();
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kFlushAt = 8u << 20;
  static constexpr int kIndentWidth = 2;

  void Indent(int depth) { buffer_.append(static_cast<std::size_t>(depth * kIndentWidth), ' '); }
  void OpenTag(std::string_view tag) {
    buffer_.push_back('<');
    buffer_.append(tag);
    buffer_.push_back('>');
  }
  void CloseTag(std::string_view tag) {
    buffer_.append("</");
    buffer_.append(tag);
    buffer_.push_back('>');
  }

  static constexpr std::string_view kMixedEnds[] = {"\r\n", "\n", "\r\n", "\r"};

  // Not owned. The stream must outlive the writer, and main closes it after reading Offset.
  std::ofstream& file_;
  LineEnds line_ends_;
  std::size_t mixed_turn_ = 0;
  std::uint64_t short_ends_ = 0;  // line ends written one byte short of CR LF
  std::string buffer_;
  std::uint64_t flushed_ = 0;
};

// Texts are written here in UTF-8 and converted once, at start-up, to the output encoding.
// They contain no characters that need escaping beyond the "&amp;" written out.

struct City {
  // Converted to the output encoding by EncodeTables before use, while postal_prefix is plain
  // ASCII and is read directly from the table.
  std::string_view name;
  std::string_view postal_prefix;  // first four digits of its postal codes
};

// Each prefix must be exactly four characters, because WriteAddress copies it into a fixed buffer
// and puts the hyphen at index 4. Adding or removing a city also changes what every seed produces.
constexpr City kCities[] = {
    {"Lisboa", "1000"},          {"Porto", "4000"},
    {"Ponta Delgada", "9500"},   {"Angra do Heroísmo", "9700"},
    {"Funchal", "9000"},         {"Évora", "7000"},
    {"Setúbal", "2900"},         {"Olhão", "8700"},
    {"Coimbra", "3000"},         {"Braga", "4700"},
    {"Guimarães", "4800"},       {"Santarém", "2000"},
    {"Portimão", "8500"},        {"Vila Nova de Gaia", "4400"},
    {"Póvoa de Varzim", "4490"}, {"Viseu", "3500"},
};

constexpr std::string_view kStreets[] = {
    "Rua de São João",     "Avenida da Liberdade", "Travessa do Carmo", "Largo da Sé",
    "Rua da Conceição",    "Praça do Comércio",    "Rua Açores",        "Avenida João XXI",
    "Rua dos Combatentes", "Calçada da Glória",    "Rua Direita",       "Estrada de Benfica",
};

constexpr std::string_view kFirstNames[] = {
    "João",      "Maria",  "José",  "Ana",       "António", "Inês",    "Gonçalo", "Beatriz",
    "Sebastião", "Leonor", "Tomás", "Conceição", "Luís",    "Matilde", "Simão",   "Lúcia",
};

constexpr std::string_view kSurnames[] = {
    "Silva", "Gonçalves", "Simões",  "Araújo",  "Magalhães", "Conceição", "Fernandes",
    "Gomes", "Lopes",     "Brandão", "Pestana", "Sequeira",  "Antunes",   "Falcão",
};

constexpr std::string_view kBusinesses[] = {
    "Pastelaria", "Mercearia", "Restaurante", "Café", "Padaria", "Talho", "Frutaria", "Papelaria",
};

struct TaxRate {
  std::string_view code;
  std::string_view percentage;
  // Tax is computed from this number, while `percentage` is what the file shows. The two must
  // agree or the totals will not match the declared rates.
  std::uint32_t per_mille;  // percentage * 10
};

// The order must follow RateIndex, since a product's rate is used directly as an index into this
// array.
constexpr TaxRate kRates[] = {
    {"NOR", "23", 230}, {"INT", "13", 130}, {"RED", "6", 60}, {"ISE", "0", 0}};
enum RateIndex { kNor, kInt, kRed, kIse };

struct Product {
  std::string_view code;
  std::string_view description;
  std::string_view unit;
  std::uint32_t price_cents;
  RateIndex rate;
  std::string_view group;
};

// The code prefix carries meaning: WriteProducts declares codes starting with "SER" as services
// and all others as goods. An entry's position is also its index in the encoded descriptions and
// groups.
constexpr Product kProducts[] = {
    {"PAS001", "Pão de Ló de Ovar", "UN", 1450, kRed, "Pastelaria"},
    {"PAS002", "Pastéis de nata (caixa de 6)", "CX", 720, kRed, "Pastelaria"},
    {"PAS003", "Queijadas de Sintra", "UN", 180, kRed, "Pastelaria"},
    {"PAS004", "Bolo-rei", "KG", 1690, kRed, "Pastelaria"},
    {"PAS005", "Broa de milho", "UN", 260, kRed, "Padaria"},
    {"PAS006", "Pão alentejano", "UN", 310, kRed, "Padaria"},
    {"MER001", "Açúcar amarelo", "KG", 145, kRed, "Mercearia"},
    {"MER002", "Café moído torra média", "UN", 499, kInt, "Mercearia"},
    {"MER003", "Azeite virgem extra 0,75 L", "UN", 789, kRed, "Mercearia"},
    {"MER004", "Mel de rosmaninho", "UN", 650, kRed, "Mercearia"},
    {"MER005", "Amêndoas torradas", "KG", 1290, kInt, "Mercearia"},
    {"MER006", "Bacalhau crescido", "KG", 1399, kRed, "Mercearia"},
    {"FRU001", "Maçã de Alcobaça", "KG", 189, kRed, "Frutaria"},
    {"FRU002", "Pêra Rocha do Oeste", "KG", 175, kRed, "Frutaria"},
    {"FRU003", "Ananás dos Açores", "UN", 590, kRed, "Frutaria"},
    {"LAC001", "Queijo São Jorge", "KG", 1845, kRed, "Lacticínios"},
    {"LAC002", "Leite meio-gordo", "LT", 89, kRed, "Lacticínios"},
    {"CHA001", "Chouriço de Évora", "UN", 425, kRed, "Charcutaria"},
    {"BEB001", "Vinho do Porto Tawny", "UN", 1250, kNor, "Bebidas"},
    {"BEB002", "Água mineral 1,5 L", "UN", 45, kRed, "Bebidas"},
    {"BEB003", "Sumo de laranja natural", "LT", 399, kNor, "Bebidas"},
    {"SER001", "Serviço de entrega ao domicílio", "UN", 500, kNor, "Serviços"},
    {"SER002", "Consultoria técnica", "HR", 4500, kNor, "Serviços"},
    {"SER003", "Formação profissional certificada", "HR", 3000, kIse, "Serviços"},
};

// Written, with the code below, on each line whose product has the kIse rate.
constexpr std::string_view kExemptionReason = "Isento artigo 9.º do CIVA";
constexpr std::string_view kExemptionCode = "M07";
constexpr std::string_view kCancelReason = "Anulação por erro na emissão";
constexpr std::string_view kReturnReason = "Devolução de mercadoria";

/// Makes a valid Portuguese tax number (modulus-11 check digit) with an accepted first
/// digit.
std::string MakeNif(Rng& rng) {
  // The list length must match the argument of Below two lines further down.
  static constexpr char kFirst[] = {'1', '2', '5', '6', '8', '9'};
  char digits[9];
  digits[0] = kFirst[rng.Below(6)];
  for (int i = 1; i < 8; ++i) digits[i] = static_cast<char>('0' + rng.Below(10));
  // The first eight digits are weighted 9 down to 2. For 12345678 the sum is 156, the remainder
  // modulo 11 is 2 and the check digit is 11 - 2 = 9.
  int sum = 0;
  for (int i = 0; i < 8; ++i) sum += (digits[i] - '0') * (9 - i);
  int check = 11 - sum % 11;
  // Remainders 0 and 1 give 11 and 10, which do not fit in one digit and are written as 0.
  digits[8] = static_cast<char>('0' + (check >= 10 ? 0 : check));
  return std::string(digits, 9);
}

// The tables above in the output encoding. Every vector keeps the order of its source table, so
// one index serves both: a city's name and postal prefix, or a product's description, price and
// rate.
struct EncodedTables {
  std::vector<std::string> city_names;
  std::vector<std::string> streets;
  std::vector<std::string> first_names;
  std::vector<std::string> surnames;
  std::vector<std::string> businesses;
  std::vector<std::string> product_descriptions;
  std::vector<std::string> product_groups;
  std::string exemption_reason;
  std::string cancel_reason;
  std::string return_reason;
};

// Converting once here means the line loop copies ready bytes. It also checks the table texts
// before any output: a character that cannot be encoded throws while the Generator is being
// constructed.
EncodedTables EncodeTables(Encoding encoding) {
  EncodedTables t;
  for (const auto& c : kCities) t.city_names.push_back(Encode(c.name, encoding));
  for (auto s : kStreets) t.streets.push_back(Encode(s, encoding));
  for (auto s : kFirstNames) t.first_names.push_back(Encode(s, encoding));
  for (auto s : kSurnames) t.surnames.push_back(Encode(s, encoding));
  for (auto s : kBusinesses) t.businesses.push_back(Encode(s, encoding));
  for (const auto& p : kProducts) {
    t.product_descriptions.push_back(Encode(p.description, encoding));
    t.product_groups.push_back(Encode(p.group, encoding));
  }
  t.exemption_reason = Encode(kExemptionReason, encoding);
  t.cancel_reason = Encode(kCancelReason, encoding);
  t.return_reason = Encode(kReturnReason, encoding);
  return t;
}

/// "YYYY-MM-DD" for each day of 2023, indexed from 0.
std::vector<std::string> DaysOf2023() {
  // 2023 is not a leap year, so the list has 365 entries with indexes 0 to 364. Those indexes are
  // the day numbers used in the rest of the generator.
  static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::vector<std::string> days;
  char text[32];
  for (int m = 0; m < 12; ++m) {
    for (int d = 1; d <= kMonthDays[m]; ++d) {
      std::snprintf(text, sizeof text, "2023-%02d-%02d", m + 1, d);
      days.emplace_back(text);
    }
  }
  return days;
}

// These are more than figures for the final line. While the file is written, `invoices` selects
// the first documents in NextKind and `blank_units` says which blank position is due next, so each
// must be incremented exactly where WriteInvoice does it.
struct Summary {
  std::uint64_t customers = 0;
  std::uint64_t invoices = 0;
  std::uint64_t lines = 0;
  std::uint64_t blank_units = 0;
  std::uint64_t payments = 0;
};

/// The kind of a sales document: its type (which names its series), the series'
/// validation code (the ATCUD's first part), and what sets it apart.
struct DocumentKind {
  // The values index series_numbers_, and kSeriesCount gives its size, so a new series must be
  // placed before it.
  enum Series { kFt, kFs, kFr, kNc, kSeriesCount };
  Series series = kFt;
  std::string_view type = "FT";
  std::string_view atcud = "JFM3XT4K";
  bool cancelled = false;  // status A: counted in NumberOfEntries, not in the totals
};

constexpr DocumentKind kInvoice{};
constexpr DocumentKind kSimplifiedInvoice{DocumentKind::kFs, "FS", "JFM3XT4S"};
constexpr DocumentKind kInvoiceReceipt{DocumentKind::kFr, "FR", "JFM3XT4R"};
constexpr DocumentKind kCreditNote{DocumentKind::kNc, "NC", "JFM3XT4N"};
// Shares the FT series with ordinary invoices. A cancelled invoice therefore takes the next FT
// number, and the numbering has no gap.
constexpr DocumentKind kCancelledInvoice{DocumentKind::kFt, "FT", "JFM3XT4K", true};

/// An invoice that a receipt (RG) pays after the invoices.
struct Receivable {
  // The number within the FT series, which WritePayments writes back as the originating document.
  std::uint64_t invoice;
  std::uint64_t net_cents;
  std::uint64_t tax_cents;
  std::uint32_t customer;
  // Both days are indexes into the list of 2023 dates, at most 364, so 16 bits are enough.
  std::uint16_t invoice_day;
  std::uint16_t payment_day;
  bool cancelled;  // the receipt's status is A
};

/// The sums that SalesInvoices and Payments declare: line amounts of the documents that are
/// not cancelled, credits and debits apart.
struct ControlTotals {
  // Net amounts in cents, without tax. Credit notes add to the debit side and all other kinds to
  // the credit side.
  std::uint64_t credit_cents = 0;
  std::uint64_t debit_cents = 0;
};

class Generator {
 public:
  // The member declaration order matters, as members are initialised in that order: options_ and
  // rng_ have to come before what is built from them.
  Generator(const Options& options, XmlWriter& out)
      : options_(options),
        out_(out),
        rng_(options.seed),
        text_(EncodeTables(options.encoding)),
        days_(DaysOf2023()) {
    static constexpr char kBase64[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Builds a single pool of random characters from which Hash cuts its values, sparing 172 draws
    // per document. The filling uses 8192 draws before any content is generated, so changing the
    // pool size changes the whole file.
    hash_pool_.resize(8192);
    for (auto& c : hash_pool_) c = kBase64[rng_.Below(64)];
  }

  // The order is that of the file and also a dependency: WriteCustomers sets customer_count_, from
  // which WriteInvoice picks a customer. WriteInvoices patches its totals before returning, and
  // the closing tag still lands at the end because Patch seeks back there.
  Summary Run() {
    WriteHeader();
    out_.Open(1, "MasterFiles");
    WriteCustomers();
    WriteProducts();
    WriteTaxTable();
    out_.Close(1, "MasterFiles");
    WriteInvoices();
    out_.Raw("</AuditFile>");
    out_.Eol();
    out_.Flush();
    return summary_;
  }

 private:
  static constexpr std::size_t kHashLength = 172;
  static constexpr int kCountWidth = 10;
  // Counts the digits before the decimal point. A placeholder for an amount is three characters
  // wider, for the point and two decimals.
  static constexpr int kAmountWidth = 15;

  // Returns a view of scratch_, which the next call overwrites. Use the result within the same
  // statement and do not pass two results to one call.
  std::string_view Text(std::string_view utf8) {
    scratch_ = Encode(utf8, options_.encoding);
    return scratch_;
  }

  void WriteHeader() {
    if (options_.encoding == Encoding::kUtf8Bom) {
      out_.Raw("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    } else if (options_.encoding == Encoding::kUtf16LE) {
      // The declaration already names UTF-16 although the bytes written here are UTF-8. The
      // intermediate file therefore contradicts its own declaration until ConvertToUtf16 has run.
      out_.Raw("<?xml version=\"1.0\" encoding=\"UTF-16\"?>");  // FF FE comes first
    } else {
      out_.Raw("<?xml version=\"1.0\" encoding=\"Windows-1252\"?>");
    }
    out_.Eol();
    out_.Raw(
        "<AuditFile xmlns=\"urn:OECD:StandardAuditFile-Tax:PT_1.04_01\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">");
    out_.Eol();
    out_.Open(1, "Header");
    out_.Leaf(2, "AuditFileVersion", "1.04_01");
    out_.Leaf(2, "CompanyID", Text("Conservatória de Lisboa 999999990"));
    out_.Leaf(2, "TaxRegistrationNumber", "999999990");
    out_.Leaf(2, "TaxAccountingBasis", "F");
    // The ampersand is already escaped because neither Text nor Leaf escapes anything.
    out_.Leaf(2, "CompanyName", Text("Pão de Ló &amp; Companhia, Lda."));
    out_.Leaf(2, "BusinessName", Text("Pastelaria Açoriana"));
    out_.Open(2, "CompanyAddress");
    out_.Leaf(3, "AddressDetail", Text("Rua da Conceição, 15"));
    out_.Leaf(3, "City", "Lisboa");
    out_.Leaf(3, "PostalCode", "1100-152");
    out_.Leaf(3, "Region", "Lisboa");
    out_.Leaf(3, "Country", "PT");
    out_.Close(2, "CompanyAddress");
    out_.Leaf(2, "FiscalYear", "2023");
    out_.Leaf(2, "StartDate", "2023-01-01");
    out_.Leaf(2, "EndDate", "2023-12-31");
    out_.Leaf(2, "CurrencyCode", "EUR");
    out_.Leaf(2, "DateCreated", "2024-01-15");
    out_.Leaf(2, "TaxEntity", "Global");
    out_.Leaf(2, "ProductCompanyTaxID", "999999990");
    // The schema wants a number; this program's header pass wants the "/AT" form.
    out_.Leaf(2, "SoftwareCertificateNumber", options_.schema_valid ? "3301" : "3301/AT");
    out_.Leaf(2, "ProductID", Text("Faturação Exemplo/Verifax"));
    out_.Leaf(2, "ProductVersion", "1.0");
    out_.Leaf(2, "HeaderComment", Text("Ficheiro gerado para ensaios de desempenho"));
    out_.Leaf(2, "Telephone", "213550000");
    out_.Leaf(2, "Email", "geral@exemplo.pt");
    out_.Close(1, "Header");
  }

  void WriteCustomers() {
    // One customer per 64 KiB keeps the master files a small, realistic share of the file.
    customer_count_ = std::clamp<std::uint64_t>(options_.size >> 16, 10, 1000000);
    char id[32];
    for (std::uint64_t i = 0; i < customer_count_; ++i) {
      out_.Open(2, "Customer");
      // Numbers start at 1, and WriteInvoice and WritePayments build the same form from a customer
      // number. All three must agree or documents would refer to customers that do not exist.
      std::snprintf(id, sizeof id, "C%07llu", static_cast<unsigned long long>(i + 1));
      out_.Leaf(3, "CustomerID", id);
      out_.LeafInt(3, "AccountID", 2111000000ull + i + 1);
      // This customer gets the number 1, which WriteInvoice relies on for simplified invoices.
      if (i == 0) {
        // The usual final-consumer customer: generic tax number, unknown address.
        out_.Leaf(3, "CustomerTaxID", "999999990");
        out_.Leaf(3, "CompanyName", "Consumidor final");
        out_.Open(3, "BillingAddress");
        out_.Leaf(4, "AddressDetail", "Desconhecido");
        out_.Leaf(4, "City", "Desconhecido");
        out_.Leaf(4, "PostalCode", "Desconhecido");
        out_.Leaf(4, "Country", "Desconhecido");
        out_.Close(3, "BillingAddress");
      } else {
        out_.Leaf(3, "CustomerTaxID", MakeNif(rng_));
        WriteCustomerName();
        // The city is drawn before the address is written, and WriteAddress then draws the street,
        // house number and postal suffix. This order is part of what a seed determines.
        std::uint32_t city = rng_.Below(std::size(kCities));
        WriteAddress(3, "BillingAddress", city);
        // About one customer in eight gets a delivery address, in a city chosen independently of
        // the billing address.
        if (rng_.Below(8) == 0) WriteAddress(3, "ShipToAddress", rng_.Below(std::size(kCities)));
      }
      out_.Leaf(3, "SelfBillingIndicator", "0");
      out_.Close(2, "Customer");
    }
    summary_.customers = customer_count_;
  }

  void WriteCustomerName() {
    out_.Begin(3, "CompanyName");
    // About one in three names is a business with a company ending. The others are a first name
    // and two surnames, which may be the same one twice.
    if (rng_.Below(3) == 0) {
      out_.Raw(text_.businesses[rng_.Below(text_.businesses.size())]);
      out_.Raw(" ");
      out_.Raw(text_.surnames[rng_.Below(text_.surnames.size())]);
      out_.Raw(rng_.Below(2) ? " &amp; Filhos, Lda." : ", Unipessoal Lda.");
    } else {
      out_.Raw(text_.first_names[rng_.Below(text_.first_names.size())]);
      out_.Raw(" ");
      out_.Raw(text_.surnames[rng_.Below(text_.surnames.size())]);
      out_.Raw(" ");
      out_.Raw(text_.surnames[rng_.Below(text_.surnames.size())]);
    }
    out_.End("CompanyName");
  }

  void WriteAddress(int depth, std::string_view tag, std::uint32_t city) {
    out_.Open(depth, tag);
    out_.Begin(depth + 1, "AddressDetail");
    out_.Raw(text_.streets[rng_.Below(text_.streets.size())]);
    out_.Raw(", ");
    out_.Int(1 + rng_.Below(250));
    out_.End("AddressDetail");
    // The name comes from the encoded table and the prefix below from kCities, both by the same
    // index, so the town and its postal code belong together.
    out_.Leaf(depth + 1, "City", text_.city_names[city]);
    char postal[9];
    std::copy(kCities[city].postal_prefix.begin(), kCities[city].postal_prefix.end(), postal);
    // Fills the form "NNNN-NNN". With prefix 4000 and suffix 37 the digits are 0, 3 and 7, giving
    // "4000-037". Only the first eight characters are used, and no terminator is needed because
    // the length is passed on.
    postal[4] = '-';
    std::uint32_t suffix = rng_.Below(1000);
    postal[5] = static_cast<char>('0' + suffix / 100);
    postal[6] = static_cast<char>('0' + suffix / 10 % 10);
    postal[7] = static_cast<char>('0' + suffix % 10);
    out_.Leaf(depth + 1, "PostalCode", std::string_view(postal, 8));
    out_.Leaf(depth + 1, "Country", "PT");
    out_.Close(depth, tag);
  }

  void WriteProducts() {
    for (std::size_t i = 0; i < std::size(kProducts); ++i) {
      const Product& p = kProducts[i];
      out_.Open(2, "Product");
      out_.Leaf(3, "ProductType", p.code.starts_with("SER") ? "S" : "P");
      out_.Leaf(3, "ProductCode", p.code);
      out_.Leaf(3, "ProductGroup", text_.product_groups[i]);
      out_.Leaf(3, "ProductDescription", text_.product_descriptions[i]);
      // The step of 17 gives each product a different number, for example 5601234000034 for index
      // 2.
      out_.LeafInt(3, "ProductNumberCode", 5601234000000ull + i * 17);
      out_.Close(2, "Product");
    }
  }

  void WriteTaxTable() {
    struct Entry {
      std::string_view region;
      std::string_view code;
      std::string_view description;
      std::string_view percentage;
    };
    // The four PT entries must show the same codes and percentages as kRates, because every
    // invoice line declares region PT with a rate from there. The other regions appear in this
    // table but on no line.
    static constexpr Entry kEntries[] = {
        {"PT", "NOR", "Taxa Normal", "23"},
        {"PT", "INT", "Taxa Intermédia", "13"},
        {"PT", "RED", "Taxa Reduzida", "6"},
        {"PT", "ISE", "Isenta", "0"},
        {"PT-AC", "NOR", "Taxa Normal Açores", "16"},
        {"PT-AC", "INT", "Taxa Intermédia Açores", "9"},
        {"PT-AC", "RED", "Taxa Reduzida Açores", "4"},
        {"PT-MA", "NOR", "Taxa Normal Madeira", "22"},
        {"PT-MA", "INT", "Taxa Intermédia Madeira", "12"},
        {"PT-MA", "RED", "Taxa Reduzida Madeira", "5"},
    };
    out_.Open(2, "TaxTable");
    for (const Entry& e : kEntries) {
      out_.Open(3, "TaxTableEntry");
      out_.Leaf(4, "TaxType", "IVA");
      out_.Leaf(4, "TaxCountryRegion", e.region);
      out_.Leaf(4, "TaxCode", e.code);
      out_.Leaf(4, "Description", Text(e.description));
      out_.Leaf(4, "TaxPercentage", e.percentage);
      out_.Close(3, "TaxTableEntry");
    }
    out_.Close(2, "TaxTable");
  }

  /// Writes an element whose value is patched at the end: returns the value's offset.
  std::uint64_t Placeholder(int depth, std::string_view tag, int width) {
    out_.Begin(depth, tag);
    // Offset is taken between the opening tag and the value, so it points at the first digit.
    // Position would be wrong here, as it counts line ends that are shorter in the real file.
    std::uint64_t at = out_.Offset();
    out_.Raw(std::string(static_cast<std::size_t>(width), '0'));
    out_.End(tag);
    return at;
  }

  static std::string ZeroPadded(std::uint64_t value, int width) {
    // `value` must not have more digits than `width`, or the subtraction wraps around. 42 with
    // width 10 gives "0000000042".
    std::string digits = std::to_string(value);
    return std::string(static_cast<std::size_t>(width) - digits.size(), '0') + digits;
  }

  static std::string PaddedAmount(std::uint64_t cents) {
    // 1205 cents gives "000000000000012.05", 18 characters, exactly filling the kAmountWidth + 3
    // reserved for it.
    return ZeroPadded(cents / 100, kAmountWidth) + "." + static_cast<char>('0' + cents / 10 % 10) +
           static_cast<char>('0' + cents % 10);
  }

  void WriteInvoices() {
    out_.Open(1, "SourceDocuments");
    out_.Open(2, "SalesInvoices");
    const std::uint64_t count_at = Placeholder(3, "NumberOfEntries", kCountWidth);
    std::uint64_t debit_at = 0;
    // Debits come from credit notes, which appear in schema-valid files alone. Without them the
    // debit total is known in advance and needs no patching.
    if (options_.schema_valid) {
      debit_at = Placeholder(3, "TotalDebit", kAmountWidth + 3);
    } else {
      out_.Leaf(3, "TotalDebit", "0.00");
    }
    const std::uint64_t credit_at = Placeholder(3, "TotalCredit", kAmountWidth + 3);

    // Blank units go to the first line at or after each of N evenly spaced byte positions
    // of the invoice section; the section grows past the target size when it must to hold
    // them all. A schema-valid file leaves a twentieth of the size to the receipts that
    // follow the invoices, about what they take.
    static constexpr std::uint64_t kTailSize = 64;
    // Start and end are measured with Position, so the number of documents, their dates and the
    // blank lines do not depend on the chosen line ends.
    invoices_start_ = out_.Position();
    // The end is always at least one past the start, even if the master files already exceed the
    // requested size. So the section has a positive length and receives at least one document.
    invoices_end_ =
        std::max(options_.size > kTailSize ? options_.size - kTailSize : 0, invoices_start_ + 1);
    if (options_.schema_valid) {
      // Dividing before multiplying avoids overflow and loses fewer than 20 bytes: a section of
      // 1,000,000 bytes becomes 950,000. The lower bound of 1 again prevents an empty section.
      invoices_end_ =
          invoices_start_ + std::max<std::uint64_t>((invoices_end_ - invoices_start_) / 20 * 19, 1);
    }
    ControlTotals totals;
    // The end is tested between documents, so the last one may run past it. The second condition
    // continues the section until all requested blank units have been placed.
    while (out_.Position() < invoices_end_ || summary_.blank_units < options_.blank_units) {
      WriteInvoice(options_.schema_valid ? NextKind() : kInvoice, totals);
    }
    out_.Close(2, "SalesInvoices");
    if (options_.schema_valid) WritePayments();
    out_.Close(1, "SourceDocuments");

    // The count includes cancelled documents while the amounts leave them out. All three values
    // are final only at this point, once the last document has been written.
    out_.Patch(count_at, ZeroPadded(summary_.invoices, kCountWidth));
    if (options_.schema_valid) out_.Patch(debit_at, PaddedAmount(totals.debit_cents));
    out_.Patch(credit_at, PaddedAmount(totals.credit_cents));
  }

  /// The kind of the next document of a schema-valid file: mostly invoices, some
  /// simplified invoices and invoice-receipts, a few credit notes of an earlier invoice and
  /// a few cancelled invoices. The first five are one of each, so that a small file has
  /// every kind too.
  DocumentKind NextKind() {
    static constexpr DocumentKind kFirst[] = {kInvoice, kCreditNote, kSimplifiedInvoice,
                                              kInvoiceReceipt, kCancelledInvoice};
    // The count of documents written so far selects the entry, as WriteInvoice increments it
    // afterwards. The ordinary invoice has to come first so that the credit note in second place
    // has something to refer to.
    if (summary_.invoices < std::size(kFirst)) return kFirst[summary_.invoices];
    // One draw is divided into ranges: 0 to 3 cancelled, 4 to 8 credit note, 9 to 18 simplified,
    // 19 to 28 invoice-receipt, and the remaining 71 of 100 ordinary invoices.
    const std::uint32_t draw = rng_.Below(100);
    if (draw < 4) return kCancelledInvoice;
    // last_invoice_ is 0 until a valid FT exists. A credit note written then would refer to an
    // invoice number 0.
    if (draw < 9 && last_invoice_ != 0) return kCreditNote;
    if (draw < 19) return kSimplifiedInvoice;
    if (draw < 29) return kInvoiceReceipt;
    return kInvoice;
  }

  bool NextLineIsBlank() {
    // This test also keeps `slices` from being zero in the divisions below.
    if (summary_.blank_units >= options_.blank_units) return false;
    // Position of blank unit k: the middle of the k-th of N equal slices of the section,
    // span * (2k + 1) / 2N computed without overflow (N is at most kMaxBlankUnits).
    const std::uint64_t span = invoices_end_ - invoices_start_;
    const std::uint64_t slices = 2 * options_.blank_units;
    const std::uint64_t odd = 2 * summary_.blank_units + 1;
    // The span is split into quotient and remainder by `slices`, each multiplied separately. For a
    // span of 1003 with N = 5 and k = 3, slices is 10 and odd is 7: 100 * 7 + 3 * 7 / 10 = 702,
    // the same as 1003 * 7 / 10 rounded down.
    const std::uint64_t position = span / slices * odd + span % slices * odd / slices;
    // One call settles a single position. If a long stretch of text has passed several of them,
    // the following lines are blanked one after another until the count has caught up.
    return out_.Position() >= invoices_start_ + position;
  }

  std::string TimeOfDay() {
    char time[32];
    // Between 08:00:00 and 19:59:59. The draw 3725 gives 32525 seconds, written as "T09:02:05";
    // the leading T lets the text follow a date directly.
    std::uint32_t seconds = 8 * 3600 + rng_.Below(12 * 3600);
    std::snprintf(time, sizeof time, "T%02u:%02u:%02u", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return time;
  }

  std::string_view Hash() {
    // The start is at most 8192 - 172 - 1 = 8019, so the slice always fits in the pool. The view
    // stays valid because the pool does not change after construction. Slices overlap and can
    // repeat, so the values are not unique.
    return std::string_view(hash_pool_)
        .substr(rng_.Below(hash_pool_.size() - kHashLength), kHashLength);
  }

  /// Writes "TYPE 2023A/NUMBER" as the value of `tag`.
  void DocumentNumber(int depth, std::string_view tag, std::string_view type,
                      std::uint64_t number) {
    out_.Begin(depth, tag);
    out_.Raw(type);
    out_.Raw(" 2023A/");
    out_.Int(number);
    out_.End(tag);
  }

  /// Writes one sales document and adds its line amounts to `totals` unless it is cancelled.
  void WriteInvoice(const DocumentKind& kind, ControlTotals& totals) {
    // Incremented before use, so each series starts at 1 and has no gaps, with cancelled documents
    // included.
    const std::uint64_t number = ++series_numbers_[kind.series];
    ++summary_.invoices;
    // Progress through the section is mapped to the year, so dates never go backwards from one
    // document to the next. At 500 of 1000 bytes the day is 500 * 365 / 1000 = 182, which is
    // 2023-07-02. Documents written past the end are held at 31 December.
    const std::uint64_t day = std::min<std::uint64_t>(
        days_.size() - 1, (out_.Position() - invoices_start_) * days_.size() /
                              std::max<std::uint64_t>(invoices_end_ - invoices_start_, 1));
    const std::string& date = days_[day];
    const std::string time = TimeOfDay();
    const bool credit_note = kind.series == DocumentKind::kNc;

    out_.Open(3, "Invoice");
    DocumentNumber(4, "InvoiceNo", kind.type, number);
    out_.Begin(4, "ATCUD");
    out_.Raw(kind.atcud);
    out_.Raw("-");
    out_.Int(number);
    out_.End("ATCUD");
    out_.Open(4, "DocumentStatus");
    out_.Leaf(5, "InvoiceStatus", kind.cancelled ? "A" : "N");
    out_.Begin(5, "InvoiceStatusDate");
    out_.Raw(date);
    out_.Raw(time);
    out_.End("InvoiceStatusDate");
    if (kind.cancelled) out_.Leaf(5, "Reason", text_.cancel_reason);
    out_.Leaf(5, "SourceID", "Operador 1");
    out_.Leaf(5, "SourceBilling", "P");
    out_.Close(4, "DocumentStatus");
    out_.Leaf(4, "Hash", Hash());
    out_.Leaf(4, "HashControl", "1");
    out_.LeafInt(4, "Period", day * 12 / days_.size() + 1);
    out_.Leaf(4, "InvoiceDate", date);
    out_.Leaf(4, "InvoiceType", kind.type);
    out_.Open(4, "SpecialRegimes");
    out_.Leaf(5, "SelfBillingIndicator", "0");
    out_.Leaf(5, "CashVATSchemeIndicator", "0");
    out_.Leaf(5, "ThirdPartiesBillingIndicator", "0");
    out_.Close(4, "SpecialRegimes");
    out_.Leaf(4, "SourceID", "Operador 1");
    out_.Begin(4, "SystemEntryDate");
    out_.Raw(date);
    out_.Raw(time);
    out_.End("SystemEntryDate");
    // Simplified invoices go to the final consumer.
    const std::uint32_t customer =
        kind.series == DocumentKind::kFs
            ? 1
            : 1 + rng_.Below(static_cast<std::uint32_t>(customer_count_));
    char customer_id[32];
    // The same form as in WriteCustomers. `customer` lies between 1 and customer_count_, so the
    // identifier is always present in the master files.
    std::snprintf(customer_id, sizeof customer_id, "C%07u", customer);
    out_.Leaf(4, "CustomerID", customer_id);

    std::uint64_t net = 0;
    std::uint64_t tax = 0;
    const std::uint32_t lines = 1 + rng_.Below(8);
    for (std::uint32_t n = 1; n <= lines; ++n) {
      const std::uint32_t index = rng_.Below(std::size(kProducts));
      const Product& p = kProducts[index];
      const TaxRate& rate = kRates[p.rate];
      // The inner draw is made first: three lines in four have a quantity of 1 to 5, the others 1
      // to 50.
      const std::uint32_t quantity = 1 + rng_.Below(rng_.Below(4) == 0 ? 50 : 5);
      const std::uint64_t amount = std::uint64_t{quantity} * p.price_cents;
      net += amount;
      // Adding 500 rounds half a cent upwards. For 145 cents at 6 percent, (145 * 60 + 500) / 1000
      // = 9, from an exact 8.7. The document's tax is the sum of these rounded line values, not a
      // rate applied to the net total.
      tax += (amount * rate.per_mille + 500) / 1000;

      out_.Open(4, "Line");
      out_.LeafInt(5, "LineNumber", n);
      out_.Leaf(5, "ProductCode", p.code);
      out_.Leaf(5, "ProductDescription", text_.product_descriptions[index]);
      out_.LeafInt(5, "Quantity", quantity);
      // The position is tested here, just before the element is written, and the counter below
      // must follow each blank so that the next call looks for the next position.
      if (NextLineIsBlank()) {
        out_.Leaf(5, "UnitOfMeasure", "");
        ++summary_.blank_units;
      } else {
        out_.Leaf(5, "UnitOfMeasure", p.unit);
      }
      out_.LeafMoney(5, "UnitPrice", p.price_cents);
      out_.Leaf(5, "TaxPointDate", date);
      if (credit_note) {
        out_.Open(5, "References");
        // All lines of a credit note refer to the same invoice, since last_invoice_ changes only
        // after a document is complete.
        DocumentNumber(6, "Reference", kInvoice.type, last_invoice_);
        out_.Leaf(6, "Reason", text_.return_reason);
        out_.Close(5, "References");
      }
      out_.Leaf(5, "Description", text_.product_descriptions[index]);
      out_.LeafMoney(5, credit_note ? "DebitAmount" : "CreditAmount", amount);
      out_.Open(5, "Tax");
      out_.Leaf(6, "TaxType", "IVA");
      out_.Leaf(6, "TaxCountryRegion", "PT");
      out_.Leaf(6, "TaxCode", rate.code);
      out_.Leaf(6, "TaxPercentage", rate.percentage);
      out_.Close(5, "Tax");
      if (p.rate == kIse) {
        out_.Leaf(5, "TaxExemptionReason", text_.exemption_reason);
        out_.Leaf(5, "TaxExemptionCode", kExemptionCode);
      }
      out_.Close(4, "Line");
    }
    summary_.lines += lines;

    out_.Open(4, "DocumentTotals");
    out_.LeafMoney(5, "TaxPayable", tax);
    out_.LeafMoney(5, "NetTotal", net);
    out_.LeafMoney(5, "GrossTotal", net + tax);
    if (kind.series == DocumentKind::kFr) {
      out_.Open(5, "Payment");
      out_.Leaf(6, "PaymentMechanism", "NU");
      out_.LeafMoney(6, "PaymentAmount", net + tax);
      out_.Leaf(6, "PaymentDate", date);
      out_.Close(5, "Payment");
    }
    out_.Close(4, "DocumentTotals");
    out_.Close(3, "Invoice");

    // Selects which total receives the net amount. Tax is left out because the declared totals are
    // sums of line amounts, and those are net.
    if (!kind.cancelled) (credit_note ? totals.debit_cents : totals.credit_cents) += net;
    // Simplified invoices, invoice-receipts and credit notes are neither paid by a receipt nor
    // referred to later, so they leave last_invoice_ and receivables_ untouched.
    if (options_.schema_valid && kind.series == DocumentKind::kFt && !kind.cancelled) {
      last_invoice_ = number;
      // One invoice in four is paid by a receipt within a month, the first always; one
      // receipt in thirty is cancelled, the second always.
      if (receivables_.empty() || rng_.Below(4) == 0) {
        // Between 0 and 30 days after the invoice, held at 31 December because days_ covers one
        // year.
        const auto payment_day = static_cast<std::uint16_t>(
            std::min<std::uint64_t>(days_.size() - 1, day + rng_.Below(31)));
        const bool cancelled = receivables_.size() == 1 || rng_.Below(30) == 0;
        receivables_.push_back(
            {number, net, tax, customer, static_cast<std::uint16_t>(day), payment_day, cancelled});
      }
    }
  }

  /// Writes the receipts (RG) of the invoices in receivables_: one line each, the invoice's
  /// net amount as credit, its totals as the receipt's.
  void WritePayments() {
    // receivables_ is complete by now, so the total can be summed in advance and written directly,
    // without a placeholder to patch.
    std::uint64_t total_credit = 0;
    for (const Receivable& r : receivables_) {
      if (!r.cancelled) total_credit += r.net_cents;
    }
    out_.Open(2, "Payments");
    // Cancelled receipts are counted here although their amounts are left out of the credit total,
    // as in SalesInvoices.
    out_.LeafInt(3, "NumberOfEntries", receivables_.size());
    out_.LeafMoney(3, "TotalDebit", 0);
    out_.LeafMoney(3, "TotalCredit", total_credit);
    // Receipts form a sequence of their own from 1, in the order of their invoices and apart from
    // series_numbers_.
    std::uint64_t number = 0;
    for (const Receivable& r : receivables_) {
      ++number;
      const std::string& date = days_[r.payment_day];
      const std::string time = TimeOfDay();
      out_.Open(3, "Payment");
      DocumentNumber(4, "PaymentRefNo", "RG", number);
      out_.Begin(4, "ATCUD");
      out_.Raw("JFM3XT4P-");
      out_.Int(number);
      out_.End("ATCUD");
      out_.LeafInt(4, "Period", r.payment_day * 12 / days_.size() + 1);
      out_.Leaf(4, "TransactionDate", date);
      out_.Leaf(4, "PaymentType", "RG");
      out_.Open(4, "DocumentStatus");
      out_.Leaf(5, "PaymentStatus", r.cancelled ? "A" : "N");
      out_.Begin(5, "PaymentStatusDate");
      out_.Raw(date);
      out_.Raw(time);
      out_.End("PaymentStatusDate");
      if (r.cancelled) out_.Leaf(5, "Reason", text_.cancel_reason);
      out_.Leaf(5, "SourceID", "Operador 1");
      out_.Leaf(5, "SourcePayment", "P");
      out_.Close(4, "DocumentStatus");
      out_.Open(4, "PaymentMethod");
      out_.Leaf(5, "PaymentMechanism", "TB");
      // The amount paid includes tax, whereas the line's credit amount further down is net. The
      // latter is what TotalCredit adds up.
      out_.LeafMoney(5, "PaymentAmount", r.net_cents + r.tax_cents);
      out_.Leaf(5, "PaymentDate", date);
      out_.Close(4, "PaymentMethod");
      out_.Leaf(4, "SourceID", "Operador 1");
      out_.Begin(4, "SystemEntryDate");
      out_.Raw(date);
      out_.Raw(time);
      out_.End("SystemEntryDate");
      char customer_id[32];
      std::snprintf(customer_id, sizeof customer_id, "C%07u", r.customer);
      out_.Leaf(4, "CustomerID", customer_id);
      out_.Open(4, "Line");
      out_.LeafInt(5, "LineNumber", 1);
      out_.Open(5, "SourceDocumentID");
      DocumentNumber(6, "OriginatingON", kInvoice.type, r.invoice);
      out_.Leaf(6, "InvoiceDate", days_[r.invoice_day]);
      out_.Close(5, "SourceDocumentID");
      out_.LeafMoney(5, "CreditAmount", r.net_cents);
      out_.Close(4, "Line");
      out_.Open(4, "DocumentTotals");
      out_.LeafMoney(5, "TaxPayable", r.tax_cents);
      out_.LeafMoney(5, "NetTotal", r.net_cents);
      out_.LeafMoney(5, "GrossTotal", r.net_cents + r.tax_cents);
      out_.Close(4, "DocumentTotals");
      out_.Close(3, "Payment");
    }
    out_.Close(2, "Payments");
    summary_.payments = receivables_.size();
  }

  const Options& options_;
  XmlWriter& out_;
  Rng rng_;
  EncodedTables text_;
  std::vector<std::string> days_;
  std::string hash_pool_;
  std::string scratch_;
  std::uint64_t customer_count_ = 0;
  // Both bounds are Position values and must be compared with Position, not Offset.
  std::uint64_t invoices_start_ = 0;
  std::uint64_t invoices_end_ = 0;
  // The last number issued in each series, with 0 meaning none yet.
  std::array<std::uint64_t, DocumentKind::kSeriesCount> series_numbers_{};
  std::uint64_t last_invoice_ = 0;  // the last invoice (FT) not cancelled: what credit notes credit
  // Held in memory until WritePayments, so it grows with the size of a schema-valid file. It stays
  // empty otherwise.
  std::vector<Receivable> receivables_;
  Summary summary_;
};

/// Rewrites the UTF-8 file `from` as UTF-16 little-endian with a byte-order mark into `to`;
/// returns the bytes written, or 0 on an I/O error. Every character of the generator's
/// texts lies in the Basic Multilingual Plane.
std::uint64_t ConvertToUtf16(const std::string& from, const std::string& to) {
  // Works through the file in 1 MiB pieces, so memory use does not depend on its size. `from` must
  // hold well-formed UTF-8 with no character longer than three bytes.
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  if (!in || !out) return 0;
  out.write("\xFF\xFE", 2);
  std::uint64_t written = 2;
  std::string chunk(1 << 20, '\0'), units;
  std::size_t carried = 0;  // bytes of a character cut by the end of the last chunk
  while (in) {
    // The new bytes go in behind those carried over. The last read usually comes up short and ends
    // the loop, but its data is still processed below.
    in.read(chunk.data() + carried, static_cast<std::streamsize>(chunk.size() - carried));
    const std::size_t have = carried + static_cast<std::size_t>(in.gcount());
    if (have == 0) break;
    std::size_t end = have;  // up to the last whole character
    // Walks back at most three bytes to the last lead byte and checks whether its character is
    // complete. If the chunk ends in C3, that character needs two bytes but has one, so `end`
    // moves back by one and C3 waits for the next read.
    for (std::size_t back = 1; back <= 3 && back <= have; ++back) {
      const auto c = static_cast<unsigned char>(chunk[have - back]);
      if ((c & 0xC0) == 0x80) continue;  // a continuation byte
      const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : 3;
      if (length > back) end = have - back;
      break;
    }
    units.clear();
    for (std::size_t i = 0; i < end;) {
      const auto c = static_cast<unsigned char>(chunk[i]);
      char32_t cp = c;
      std::size_t length = 1;
      // The bytes read ahead are always inside the chunk, because `end` never falls within a
      // character.
      if (c >= 0xE0) {
        cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(chunk[i + 1]) & 0x3Fu) << 6) |
             (static_cast<unsigned char>(chunk[i + 2]) & 0x3Fu);
        length = 3;
      } else if (c >= 0xC0) {
        cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(chunk[i + 1]) & 0x3Fu);
        length = 2;
      }
      // Low byte first, as little-endian requires: "ã" (U+00E3) becomes E3 00. One 16-bit unit per
      // character suffices, since no surrogate pairs are needed.
      units.push_back(static_cast<char>(cp & 0xFF));
      units.push_back(static_cast<char>(cp >> 8));
      i += length;
    }
    out.write(units.data(), static_cast<std::streamsize>(units.size()));
    written += units.size();
    carried = have - end;
    // Moves the cut character to the front. The ranges may overlap, which std::copy allows when
    // the destination starts before the source.
    std::copy(chunk.begin() + static_cast<std::ptrdiff_t>(end),
              chunk.begin() + static_cast<std::ptrdiff_t>(have), chunk.begin());
  }
  // Closing writes out what the stream still buffers, so a late failure such as a full disk shows
  // in the test below. Bytes still carried at this point mean the input ended inside a character,
  // which also counts as an error.
  out.close();
  return out && carried == 0 ? written : 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    // A request for help ends here with status 0, before any file has been opened.
    if (!ParseOptions(argc, argv, options)) return 0;
  } catch (const UsageError& e) {
    std::cerr << "verifax-gen-saft: " << e.what() << "\n\n" << kUsage;
    return 64;
  }

  // A UTF-16 file is written in UTF-8 first, beside it, and converted at the end.
  const bool utf16 = options.encoding == Encoding::kUtf16LE;
  // The disk must hold both files for a while, and an existing file with the ".utf8" name is
  // overwritten and then removed.
  const std::string written_path = utf16 ? options.output + ".utf8" : options.output;
  std::ofstream file(written_path, std::ios::binary | std::ios::trunc);
  if (!file) {
    std::cerr << "verifax-gen-saft: cannot create " << written_path << "\n";
    return 1;
  }
  XmlWriter out(file, options.line_ends);
  Summary summary;
  try {
    Generator generator(options, out);
    summary = generator.Run();
  } catch (const std::exception& e) {
    std::cerr << "verifax-gen-saft: " << e.what() << "\n";
    return 1;
  }
  // Run has flushed everything, so this is the complete length of the written file. For UTF-16 it
  // is replaced by the converted length below.
  std::uint64_t bytes = out.Offset();
  // The file is closed before its state is tested, so errors from the final write are noticed too.
  // The UTF-16 conversion also needs it closed, as it reads the file again by name.
  file.close();
  if (!file) {
    std::cerr << "verifax-gen-saft: error writing " << written_path << "\n";
    return 1;
  }
  if (utf16) {
    bytes = ConvertToUtf16(written_path, options.output);
    // The intermediate file is removed whether or not the conversion succeeded.
    std::remove(written_path.c_str());
    if (bytes == 0) {
      std::cerr << "verifax-gen-saft: error writing " << options.output << "\n";
      return 1;
    }
  }
  std::cout << "bytes=" << bytes << " customers=" << summary.customers
            << " invoices=" << summary.invoices << " lines=" << summary.lines
            << " blank_units=" << summary.blank_units;
  if (options.schema_valid) std::cout << " payments=" << summary.payments;
  std::cout << "\n";
  return 0;
}
