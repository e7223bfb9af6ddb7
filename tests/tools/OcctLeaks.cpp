// Open CASCADE keeps some allocations until the process ends (the IGES parser's buffers, the
// exchange editors and driver tables it makes once); the sanitizer build would report them as
// leaks of every test that reads or writes a CAD file.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:iges_initfile\n"
         "leak:IFSelect_Editor::IFSelect_Editor\n"
         "leak:GeomToStep_MakeDirection\n"
         "leak:TPrsStd_DriverTable::Get\n"
         "leak:Standard_MMgrRaw::Allocate\n"
         "leak:Standard_MMgrRaw::Reallocate\n";
}
