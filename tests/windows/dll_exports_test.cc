// MoxTrace.dll exports exactly its public surface: the free functions under
// their plain names, the members of CMoxReport, and the class's vtable and
// type information, which a host deriving from or casting CMoxReport needs.
#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <set>
#include <string>

#include "MoxTrace.h"

namespace {

// The names in the export table of a loaded module.
std::set<std::string> ExportedNames(HMODULE module) {
  const auto* base = reinterpret_cast<const unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& entry =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  std::set<std::string> names;
  if (entry.Size == 0) {
    return names;
  }
  const auto* exports =
      reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
  const auto* nameRvas = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    names.insert(reinterpret_cast<const char*>(base + nameRvas[i]));
  }
  return names;
}

TEST(DllExports, ExactlyThePublicSurface) {
  // Linking the import library loaded the DLL already.
  HMODULE dll = GetModuleHandleA("MoxTrace.dll");
  ASSERT_NE(dll, nullptr);
  const std::set<std::string> expected = {
      "OpenMoxLogFile",
      "CloseMoxLogFile",
      "MoxLog",
      "MoxLogForFuncTrace",
      "MoxSetLogKey",
      "EncryptLogRecord",
      "DecryptLogRecord",
      "TeaEncryptBlock",
      "TeaDecryptBlock",
      "_ZN10CMoxReportC1Ev",  // constructors, complete and base object
      "_ZN10CMoxReportC2Ev",
      "_ZN10CMoxReportC1ERKS_",
      "_ZN10CMoxReportC2ERKS_",
      "_ZN10CMoxReportaSERKS_",
      "_ZN10CMoxReportD0Ev",  // destructors: deleting, complete, base
      "_ZN10CMoxReportD1Ev",
      "_ZN10CMoxReportD2Ev",
      "_ZN10CMoxReport15InitGrossReportEv",
      "_ZN10CMoxReport16InitNeedTempDataEv",
      "_ZN10CMoxReport9SetReportEi",
      "_ZN10CMoxReport19GetAudioQualityInfoEP21_tag_MOXAudioQuality_",
      "_ZN10CMoxReport19GetVideoQualityInfoEP21_tag_MOXVideoQuality_",
      "_ZN10CMoxReport16WriteGrossReportE15_ReportSoloTypem",
      "_ZN10CMoxReport16WriteGrossReportEmm",
      "_ZN10CMoxReport14GetGrossReportEP21_NewGrossReportStruct",
      "_ZN10CMoxReport25CalculateFinalReportAudioEm",
      "_ZN10CMoxReport25CalculateFinalReportVideoEv",
      "_ZN10CMoxReport12OutputMemberEv",
      "_ZTV10CMoxReport",  // vtable
      "_ZTI10CMoxReport",  // type information
  };
  EXPECT_EQ(ExportedNames(dll), expected);
}

// The import library resolves every free function to the DLL's code.
TEST(DllExports, FreeFunctionsResolveByName) {
  HMODULE dll = GetModuleHandleA("MoxTrace.dll");
  ASSERT_NE(dll, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(dll, "MoxLog")),
            reinterpret_cast<void*>(&MoxLog));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(dll, "DecryptLogRecord")),
            reinterpret_cast<void*>(&DecryptLogRecord));
}

// The DLL needs nothing beyond the system's own DLLs.
TEST(DllExports, ImportsOnlySystemDlls) {
  HMODULE dll = GetModuleHandleA("MoxTrace.dll");
  ASSERT_NE(dll, nullptr);
  const auto* base = reinterpret_cast<const unsigned char*>(dll);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& entry =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  std::set<std::string> imports;
  for (const auto* d =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + entry.VirtualAddress);
       d->Name != 0; ++d) {
    std::string name = reinterpret_cast<const char*>(base + d->Name);
    for (char& c : name) {
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    imports.insert(name);
  }
  EXPECT_EQ(imports, (std::set<std::string>{"kernel32.dll", "msvcrt.dll"}));
}

}  // namespace
