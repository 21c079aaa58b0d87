// MoxTrace.dll as Windows products ship: a version resource that names the
// project's version, no symbols or debug information in the DLL (they lie in
// MoxTrace.dll.debug, which its debuglink names, and in the PDB that its
// debug directory names, MOXTRACE_DLL_PDB_NAME, where the build makes one),
// and sections that are never both writable and executable; nothing of it
// acts on the whole process.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// The path of the DLL beside the test, loaded by its name as a host loads it.
std::string DllPath() {
  HMODULE dll = LoadLibraryA("MoxTrace.dll");
  char path[MAX_PATH + 1] = {};
  if (dll == nullptr || GetModuleFileNameA(dll, path, MAX_PATH) == 0) {
    return {};
  }
  return path;
}

const IMAGE_NT_HEADERS* LoadedHeaders(HMODULE dll) {
  const auto* base = reinterpret_cast<const unsigned char*>(dll);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  return reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
}

std::string StringValue(const std::vector<char>& info, const char* name) {
  const std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(info.data(), key.c_str(), &value, &length) || length == 0) {
    return {};
  }
  return std::string(static_cast<const char*>(value));
}

TEST(DllImage, VersionResourceNamesTheProjectVersion) {
  const std::string path = DllPath();
  ASSERT_FALSE(path.empty());
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  ASSERT_GT(size, 0u) << "no version resource";
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));

  void* fixedData = nullptr;
  UINT fixedLength = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", &fixedData, &fixedLength));
  ASSERT_EQ(fixedLength, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(fixedData);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  const DWORD versionMs = MOXTRACE_VERSION_MAJOR << 16 | MOXTRACE_VERSION_MINOR;
  const DWORD versionLs = MOXTRACE_VERSION_PATCH << 16;
  EXPECT_EQ(fixed->dwFileVersionMS, versionMs);
  EXPECT_EQ(fixed->dwFileVersionLS, versionLs);
  EXPECT_EQ(fixed->dwProductVersionMS, versionMs);
  EXPECT_EQ(fixed->dwProductVersionLS, versionLs);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

  EXPECT_EQ(StringValue(info, "FileVersion"), MOXTRACE_VERSION);
  EXPECT_EQ(StringValue(info, "ProductVersion"), MOXTRACE_VERSION);
  EXPECT_EQ(StringValue(info, "ProductName"), "MoxTrace");
  EXPECT_EQ(StringValue(info, "OriginalFilename"), "MoxTrace.dll");
  EXPECT_FALSE(StringValue(info, "FileDescription").empty());
  EXPECT_EQ(StringValue(info, "LegalCopyright").rfind("Copyright", 0), 0u);
}

// The section table of the DLL's file, with the long names of its string
// table resolved ("/4" is the name at offset 4 of that table).
struct Section {
  std::string name;
  DWORD characteristics;
  std::string contents;
};

struct Image {
  DWORD symbols = 0;
  std::vector<Section> sections;
};

template <typename T>
T At(const std::string& file, std::size_t offset) {
  T value{};
  if (offset + sizeof value <= file.size()) {
    std::memcpy(&value, file.data() + offset, sizeof value);
  }
  return value;
}

Image ReadImage(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string file(std::istreambuf_iterator<char>(in), {});
  Image image;
  const auto pe = At<LONG>(file, offsetof(IMAGE_DOS_HEADER, e_lfanew));
  const auto header = At<IMAGE_FILE_HEADER>(file, static_cast<std::size_t>(pe) + 4);
  image.symbols = header.NumberOfSymbols;
  const std::size_t strings =
      header.PointerToSymbolTable + header.NumberOfSymbols * std::size_t{18};
  std::size_t at =
      static_cast<std::size_t>(pe) + 4 + sizeof header + header.SizeOfOptionalHeader;
  for (WORD i = 0; i < header.NumberOfSections; ++i, at += sizeof(IMAGE_SECTION_HEADER)) {
    const auto entry = At<IMAGE_SECTION_HEADER>(file, at);
    std::string name(reinterpret_cast<const char*>(entry.Name),
                     strnlen(reinterpret_cast<const char*>(entry.Name), 8));
    if (!name.empty() && name[0] == '/' && header.PointerToSymbolTable != 0) {
      const std::size_t offset = strings + std::stoul(name.substr(1));
      name = offset < file.size() ? std::string(file.c_str() + offset) : "?";
    }
    std::string contents;
    if (entry.PointerToRawData + entry.SizeOfRawData <= file.size()) {
      contents = file.substr(entry.PointerToRawData, entry.SizeOfRawData);
    }
    image.sections.push_back({name, entry.Characteristics, contents});
  }
  return image;
}

// The PDB that the CodeView entry of a loaded image's debug directory names
// ("RSDS", the PDB's GUID and age, then its path), or "" without one.
std::string CodeViewPdbName(HMODULE dll) {
  const auto* base = reinterpret_cast<const unsigned char*>(dll);
  const IMAGE_DATA_DIRECTORY& entry =
      LoadedHeaders(dll)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DEBUG];
  const auto* debug =
      reinterpret_cast<const IMAGE_DEBUG_DIRECTORY*>(base + entry.VirtualAddress);
  for (DWORD i = 0; i < entry.Size / sizeof *debug; ++i) {
    constexpr std::size_t kNameAt = 4 + 16 + 4;
    if (debug[i].Type == IMAGE_DEBUG_TYPE_CODEVIEW && debug[i].SizeOfData > kNameAt &&
        std::memcmp(base + debug[i].AddressOfRawData, "RSDS", 4) == 0) {
      const auto* name =
          reinterpret_cast<const char*>(base + debug[i].AddressOfRawData + kNameAt);
      return std::string(name, strnlen(name, debug[i].SizeOfData - kNameAt));
    }
  }
  return {};
}

TEST(DllImage, StrippedAndLinkedToItsDebugFile) {
  const Image image = ReadImage(DllPath());
  ASSERT_FALSE(image.sections.empty());
  EXPECT_EQ(image.symbols, 0u) << "the DLL keeps its symbol table";
  std::string debuglink;
  for (const Section& section : image.sections) {
    EXPECT_NE(section.name.rfind(".debug", 0), 0u) << section.name;
    if (section.name == ".gnu_debuglink") {
      // The file name, zero-padded, then its CRC-32.
      debuglink = section.contents.c_str();
    }
  }
  EXPECT_EQ(debuglink, "MoxTrace.dll.debug");
  // The PDB, named without a folder, where the build makes one.
  HMODULE dll = LoadLibraryA("MoxTrace.dll");
  ASSERT_NE(dll, nullptr);
  EXPECT_EQ(CodeViewPdbName(dll), MOXTRACE_DLL_PDB_NAME);
}

TEST(DllImage, NoSectionIsWritableAndExecutable) {
  // Relocatable (ASLR) and marked for data execution prevention.
  HMODULE dll = LoadLibraryA("MoxTrace.dll");
  ASSERT_NE(dll, nullptr);
  const IMAGE_NT_HEADERS* nt = LoadedHeaders(dll);
  EXPECT_NE(nt->OptionalHeader.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE,
            0);
  EXPECT_NE(nt->OptionalHeader.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_NX_COMPAT,
            0);

  const Image image = ReadImage(DllPath());
  std::set<std::string> writable;
  for (const Section& section : image.sections) {
    const bool write = (section.characteristics & IMAGE_SCN_MEM_WRITE) != 0;
    const bool execute = (section.characteristics & IMAGE_SCN_MEM_EXECUTE) != 0;
    EXPECT_FALSE(write && execute) << section.name;
    if (write) {
      writable.insert(section.name);
    }
  }
  // GNU ld makes the import table, the resources, the C runtime's start-up
  // tables and the TLS template writable, whatever the objects ask, and lld
  // keeps GCC's write flag on the unwind tables; the build marks them
  // read-only after the link (scripts/pe-finish). The list is fixed so that
  // any other writable section shows; lld puts .bss into .data.
  for (const std::string& name : writable) {
    EXPECT_TRUE(name == ".data" || name == ".bss") << name << " is writable";
  }
  EXPECT_EQ(writable.count(".data"), 1u);

  // The loader bound the import address table, and left it read-only.
  const IMAGE_DATA_DIRECTORY& iat =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IAT];
  ASSERT_NE(iat.VirtualAddress, 0u);
  MEMORY_BASIC_INFORMATION page{};
  ASSERT_NE(VirtualQuery(reinterpret_cast<const unsigned char*>(dll) + iat.VirtualAddress,
                         &page, sizeof page),
            0u);
  EXPECT_EQ(page.Protect & (PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE), 0u)
      << "protection " << page.Protect;
}

// The functions that the DLL imports from each system DLL, in lower case.
std::set<std::string> ImportedFunctions(HMODULE dll) {
  const auto* base = reinterpret_cast<const unsigned char*>(dll);
  const IMAGE_DATA_DIRECTORY& entry =
      LoadedHeaders(dll)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  std::set<std::string> functions;
  for (const auto* d =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + entry.VirtualAddress);
       d->Name != 0; ++d) {
    for (const auto* thunk =
             reinterpret_cast<const IMAGE_THUNK_DATA32*>(base + d->OriginalFirstThunk);
         thunk->u1.AddressOfData != 0; ++thunk) {
      if ((thunk->u1.Ordinal & IMAGE_ORDINAL_FLAG32) == 0) {
        const auto* name =
            reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + thunk->u1.AddressOfData);
        functions.insert(reinterpret_cast<const char*>(name->Name));
      }
    }
  }
  return functions;
}

// Nothing of the DLL acts on the whole process: it starts no thread of its
// own at load (only a queued module's open starts its writer thread) and
// installs no exception handler (a thread library would, at load), and its
// TLS callbacks are the two of the MinGW C runtime (__dyn_tls_init and
// __dyn_tls_dtor), which run the thread-local constructors and destructors.
TEST(DllImage, NothingProcessWide) {
  HMODULE dll = LoadLibraryA("MoxTrace.dll");
  ASSERT_NE(dll, nullptr);
  const std::set<std::string> imported = ImportedFunctions(dll);
  EXPECT_EQ(imported.count("TlsAlloc"), 1u);  // the list is read at all
  for (const char* refused :
       {"AddVectoredExceptionHandler", "AddVectoredContinueHandler",
        "SetUnhandledExceptionFilter", "CreateRemoteThread", "_beginthread",
        "_beginthreadex", "QueueUserWorkItem", "CreateThreadpoolWork",
        "CreateTimerQueueTimer", "SetConsoleCtrlHandler", "signal"}) {
    EXPECT_EQ(imported.count(refused), 0u) << refused;
  }

  const auto* base = reinterpret_cast<const unsigned char*>(dll);
  const IMAGE_DATA_DIRECTORY& entry =
      LoadedHeaders(dll)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_TLS];
  ASSERT_NE(entry.VirtualAddress, 0u);
  const auto* tls =
      reinterpret_cast<const IMAGE_TLS_DIRECTORY32*>(base + entry.VirtualAddress);
  const auto* callbacks = reinterpret_cast<const uint32_t*>(tls->AddressOfCallBacks);
  std::size_t count = 0;
  for (; callbacks[count] != 0; ++count) {
    MEMORY_BASIC_INFORMATION code{};
    ASSERT_NE(
        VirtualQuery(reinterpret_cast<const void*>(callbacks[count]), &code, sizeof code),
        0u);
    EXPECT_EQ(code.AllocationBase, reinterpret_cast<void*>(dll));
  }
  EXPECT_EQ(count, 2u);
}

}  // namespace
