// Runs a fuzz target without libFuzzer, in the ordinary sanitizer build: every
// seed of the corpus first, then a fixed number of inputs mutated from them
// with a fixed seed, so that a run repeats exactly. The coverage-guided search
// is `./hesha fuzz` (clang's libFuzzer); this keeps what it found fixed.
//
//   fuzz_NAME [-runs=N] [-seed=S] [-max_len=B] DIR_OR_FILE...
//
// When an input kills the program, the sanitizer's death callback writes it
// to ./fuzz-crash-input and says so, for a regression seed. Built without a
// sanitizer (the optimised build), the driver still runs, without that net.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
// The sanitizer runtime's; weak, so that a build without one still links.
extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*callback)(void));

namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes* current = nullptr;

void dumpCurrent() {
  if (!current) return;
  std::ofstream out("fuzz-crash-input", std::ios::binary);
  out.write(reinterpret_cast<const char*>(current->data()), static_cast<std::streamsize>(current->size()));
  std::fprintf(stderr, "fuzz: the input that failed is in ./fuzz-crash-input (%zu bytes)\n", current->size());
}

void runOne(const Bytes& input) {
  current = &input;
  // A copy of exactly the input's size, so that reading past it is caught.
  std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[input.size() ? input.size() : 1]);
  std::copy(input.begin(), input.end(), copy.get());
  LLVMFuzzerTestOneInput(copy.get(), input.size());
  current = nullptr;
}

Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Tokens that move parsers of text formats off their happy path.
const char* const kTokens[] = {
    "{",       "}",        "[",         "]",       "\"",    ":",        ",",
    "null",    "true",     "false",     "-1",      "0",     "1e308",    "-9223372036854775809",
    "\\u0000", "\\ud800",  "<",         ">",       "</",    "&",        "=",
    "%",       "%zz",      "\r\n",      "\n\n",    "<?xml", "<plist>",  "<dict>",
    "<key>",   "<string>", "<integer>", "<array>", "NaN",   "\xff\xfe", "\xe4\xb8\xad"};

void mutate(Bytes& b, const std::vector<Bytes>& corpus, std::mt19937& rng, std::size_t maxLen) {
  auto pick = [&rng](std::size_t n) { return n == 0 ? std::size_t{0} : std::size_t(rng() % n); };
  const int steps = 1 + int(rng() % 4);
  for (int s = 0; s < steps; ++s) {
    switch (rng() % 8) {
      case 0:  // flip a bit
        if (!b.empty()) b[pick(b.size())] ^= std::uint8_t(1u << (rng() % 8));
        break;
      case 1:  // any byte
        if (!b.empty()) b[pick(b.size())] = std::uint8_t(rng());
        break;
      case 2:  // insert a byte
        b.insert(b.begin() + std::ptrdiff_t(pick(b.size() + 1)), std::uint8_t(rng()));
        break;
      case 3: {  // erase a run
        if (b.empty()) break;
        std::size_t at = pick(b.size()), n = 1 + pick(std::min<std::size_t>(b.size() - at, 16));
        b.erase(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + n));
        break;
      }
      case 4: {  // repeat a run
        if (b.empty()) break;
        std::size_t at = pick(b.size()), n = 1 + pick(std::min<std::size_t>(b.size() - at, 64));
        Bytes run(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + n));
        b.insert(b.begin() + std::ptrdiff_t(pick(b.size() + 1)), run.begin(), run.end());
        break;
      }
      case 5: {  // a token
        const char* t = kTokens[pick(std::size(kTokens))];
        b.insert(b.begin() + std::ptrdiff_t(pick(b.size() + 1)), t, t + std::strlen(t));
        break;
      }
      case 6: {  // splice with another seed
        if (corpus.empty()) break;
        const Bytes& other = corpus[pick(corpus.size())];
        std::size_t keep = pick(b.size() + 1), from = pick(other.size() + 1);
        b.resize(keep);
        b.insert(b.end(), other.begin() + std::ptrdiff_t(from), other.end());
        break;
      }
      default:  // cut short
        b.resize(pick(b.size() + 1));
        break;
    }
  }
  if (b.size() > maxLen) b.resize(maxLen);
}

}  // namespace

int main(int argc, char** argv) {
  long runs = 0;
  unsigned seed = 1;
  std::size_t maxLen = 1 << 16;
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("-runs=", 0) == 0)
      runs = std::atol(arg.c_str() + 6);
    else if (arg.rfind("-seed=", 0) == 0)
      seed = unsigned(std::strtoul(arg.c_str() + 6, nullptr, 10));
    else if (arg.rfind("-max_len=", 0) == 0)
      maxLen = std::size_t(std::atol(arg.c_str() + 9));
    else if (!arg.empty() && arg[0] == '-')
      std::fprintf(stderr, "fuzz: %s is a libFuzzer option; ignored here\n", arg.c_str());
    else
      inputs.emplace_back(arg);
  }
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(dumpCurrent);

  std::vector<std::filesystem::path> files;
  for (const auto& in : inputs) {
    std::error_code ec;
    if (std::filesystem::is_directory(in, ec)) {
      for (const auto& e : std::filesystem::directory_iterator(in, ec))
        if (e.is_regular_file()) files.push_back(e.path());
    } else {
      files.push_back(in);
    }
  }
  std::sort(files.begin(), files.end());
  std::vector<Bytes> corpus;
  for (const auto& f : files) corpus.push_back(readFile(f));

  for (const auto& seedInput : corpus) runOne(seedInput);
  runOne(Bytes{});

  std::mt19937 rng(seed);
  for (long r = 0; r < runs; ++r) {
    Bytes b = corpus.empty() ? Bytes{} : corpus[rng() % corpus.size()];
    mutate(b, corpus, rng, maxLen);
    runOne(b);
  }
  std::printf("fuzz: %zu seeds and %ld mutated inputs, no failure\n", corpus.size(), runs);
  return 0;
}
