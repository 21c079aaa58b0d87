// MoxTrace.dll exports exactly its public surface: the free functions under
// their plain names, and CMoxReport under both C++ ABIs: its members, and the
// vtable and type information that a host deriving from or casting the class
// needs, with GCC's names and with Microsoft's.
#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <cstdint>
#include <cstring>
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
      "MoxTraceLastError",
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
      "_ZN10CMoxReportnwEj",  // the class's heap: new, delete, new[], delete[]
      "_ZN10CMoxReportdlEPv",
      "_ZN10CMoxReportnaEj",
      "_ZN10CMoxReportdaEPv",
      "_ZTV10CMoxReport",  // vtable
      "_ZTI10CMoxReport",  // type information
      // Microsoft's: constructors, destructor, assignment, members, vftable.
      "??0CMoxReport@@QAE@XZ",
      "??0CMoxReport@@QAE@ABV0@@Z",
      "??1CMoxReport@@UAE@XZ",
      "??4CMoxReport@@QAEAAV0@ABV0@@Z",
      "?InitGrossReport@CMoxReport@@QAEXXZ",
      "?InitNeedTempData@CMoxReport@@QAEXXZ",
      "?SetReport@CMoxReport@@QAEXH@Z",
      "?GetAudioQualityInfo@CMoxReport@@QAEKPAU_tag_MOXAudioQuality_@@@Z",
      "?GetVideoQualityInfo@CMoxReport@@QAEKPAU_tag_MOXVideoQuality_@@@Z",
      "?WriteGrossReport@CMoxReport@@QAEHW4_ReportSoloType@@K@Z",
      "?WriteGrossReport@CMoxReport@@QAEHKK@Z",
      "?GetGrossReport@CMoxReport@@QAEHPAU_NewGrossReportStruct@@@Z",
      "?CalculateFinalReportAudio@CMoxReport@@QAEXK@Z",
      "?CalculateFinalReportVideo@CMoxReport@@QAEXXZ",
      "?OutputMember@CMoxReport@@QAEHXZ",
      "??_7CMoxReport@@6B@",
      // The class's heap, plain, placement and nothrow forms.
      "??2CMoxReport@@SAPAXI@Z",
      "??3CMoxReport@@SAXPAX@Z",
      "??_UCMoxReport@@SAPAXI@Z",
      "??_VCMoxReport@@SAXPAX@Z",
      "??2CMoxReport@@SAPAXIPAX@Z",
      "??3CMoxReport@@SAXPAX0@Z",
      "??_UCMoxReport@@SAPAXIPAX@Z",
      "??_VCMoxReport@@SAXPAX0@Z",
      "??2CMoxReport@@SAPAXIABUnothrow_t@std@@@Z",
      "??3CMoxReport@@SAXPAXABUnothrow_t@std@@@Z",
      "??_UCMoxReport@@SAPAXIABUnothrow_t@std@@@Z",
      "??_VCMoxReport@@SAXPAXABUnothrow_t@std@@@Z",
  };
  EXPECT_EQ(ExportedNames(dll), expected);
}

// Members whose GCC convention is Microsoft's are the same code under both
// names.
TEST(DllExports, MicrosoftNamesOfPlainMembersAreAliases) {
  HMODULE dll = GetModuleHandleA("MoxTrace.dll");
  ASSERT_NE(dll, nullptr);
  const struct {
    const char* microsoft;
    const char* gcc;
  } aliases[] = {
      {"??4CMoxReport@@QAEAAV0@ABV0@@Z", "_ZN10CMoxReportaSERKS_"},
      {"?WriteGrossReport@CMoxReport@@QAEHKK@Z", "_ZN10CMoxReport16WriteGrossReportEmm"},
      {"?GetGrossReport@CMoxReport@@QAEHPAU_NewGrossReportStruct@@@Z",
       "_ZN10CMoxReport14GetGrossReportEP21_NewGrossReportStruct"},
      {"??2CMoxReport@@SAPAXI@Z", "_ZN10CMoxReportnwEj"},
      {"??_VCMoxReport@@SAXPAX@Z", "_ZN10CMoxReportdaEPv"},
      {"??2CMoxReport@@SAPAXIABUnothrow_t@std@@@Z", "_ZN10CMoxReportnwEj"},
  };
  for (const auto& alias : aliases) {
    SCOPED_TRACE(alias.microsoft);
    EXPECT_NE(GetProcAddress(dll, alias.microsoft), nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(dll, alias.microsoft)),
              reinterpret_cast<void*>(GetProcAddress(dll, alias.gcc)));
  }
}

// The Microsoft vftable: slot -1 points at a complete object locator in the
// x86 layout, whose type descriptor names the class and whose hierarchy holds
// the class alone; slot 0 is code of the DLL.
TEST(DllExports, MicrosoftVftableCarriesTheTypeInformation) {
  HMODULE dll = GetModuleHandleA("MoxTrace.dll");
  ASSERT_NE(dll, nullptr);
  const auto* vftable =
      reinterpret_cast<const uint32_t*>(GetProcAddress(dll, "??_7CMoxReport@@6B@"));
  ASSERT_NE(vftable, nullptr);
  const auto* locator = reinterpret_cast<const uint32_t*>(vftable[-1]);
  ASSERT_NE(locator, nullptr);
  EXPECT_EQ(locator[0], 0u);  // signature
  EXPECT_EQ(locator[1], 0u);  // offset in the complete object
  const auto* type = reinterpret_cast<const char*>(locator[3]);
  EXPECT_STREQ(type + 8, ".?AVCMoxReport@@");
  const auto* hierarchy = reinterpret_cast<const uint32_t*>(locator[4]);
  EXPECT_EQ(hierarchy[2], 1u);  // base classes, the class itself included
  const auto* bases = reinterpret_cast<const uint32_t*>(hierarchy[3]);
  const auto* self = reinterpret_cast<const uint32_t*>(bases[0]);
  EXPECT_EQ(self[0], locator[3]);   // the same type descriptor
  EXPECT_EQ(self[3], 0xFFFFFFFFu);  // not a virtual base
  EXPECT_EQ(self[6], locator[4]);   // its hierarchy
  EXPECT_EQ(bases[1], 0u);

  MEMORY_BASIC_INFORMATION code{};
  ASSERT_NE(VirtualQuery(reinterpret_cast<const void*>(vftable[0]), &code, sizeof code),
            0u);
  EXPECT_EQ(code.AllocationBase, reinterpret_cast<void*>(dll));
}

// The import library resolves every free function to the DLL's code.
TEST(DllExports, FreeFunctionsResolveByName) {
  HMODULE dll = GetModuleHandleA("MoxTrace.dll");
  ASSERT_NE(dll, nullptr);
  EXPECT_EQ(
      reinterpret_cast<void*>(GetProcAddress(dll, "MoxLog")),
      reinterpret_cast<void*>(
          static_cast<int (*)(TRACE_MODULE, TRACE_LEVEL, const char*, ...)>(&MoxLog)));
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

// The failure code lives in a TLS index of the DLL's own, freed when the DLL
// unloads: a copy of the DLL loaded and unloaded again and again (with a
// failure in each load, so that the slot is written) leaves no index
// behind, and each load starts with no failure.
TEST(DllExports, TheFailureSlotIsFreedAtEachUnload) {
  char here[MAX_PATH + 1] = {};
  ASSERT_NE(GetModuleFileNameA(GetModuleHandleA("MoxTrace.dll"), here, MAX_PATH), 0u);
  std::string copy = here;
  copy = copy.substr(0, copy.rfind('\\') + 1) + "MoxTraceSlotCopy.dll";
  ASSERT_TRUE(CopyFileA(here, copy.c_str(), FALSE));

  const DWORD before = TlsAlloc();
  ASSERT_NE(before, TLS_OUT_OF_INDEXES);
  TlsFree(before);
  using LastError = int(MOXTRACE_CALL*)(char*, unsigned);
  using Open = int(MOXTRACE_CALL*)(TRACE_MODULE);
  for (int load = 0; load < 100; ++load) {
    HMODULE dll = LoadLibraryA(copy.c_str());
    ASSERT_NE(dll, nullptr);
    const auto lastError = reinterpret_cast<LastError>(
        reinterpret_cast<void*>(GetProcAddress(dll, "MoxTraceLastError")));
    const auto open = reinterpret_cast<Open>(
        reinterpret_cast<void*>(GetProcAddress(dll, "OpenMoxLogFile")));
    ASSERT_TRUE(lastError != nullptr && open != nullptr);
    EXPECT_EQ(lastError(nullptr, 0), MOXTRACE_ERROR_NONE);
    EXPECT_EQ(open(static_cast<TRACE_MODULE>(26)), -1);
    EXPECT_EQ(lastError(nullptr, 0), MOXTRACE_ERROR_NO_MODULE);
    ASSERT_TRUE(FreeLibrary(dll));
  }
  const DWORD after = TlsAlloc();
  EXPECT_EQ(after, before) << "TLS indexes were left behind by the unloads";
  TlsFree(after);
  DeleteFileA(copy.c_str());
}

}  // namespace
