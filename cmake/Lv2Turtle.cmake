# Corrects the description JUCE's LV2 helper writes into the bundle, so the
# bundle validates against the LV2 specifications (lv2_validate):
#   - the plug-in carries doap:maintainer and doap:release, whose domain is
#     doap:Project, so it is typed as one too;
#   - ui:noUserResize is a feature, not extension data;
#   - opts:interface is extension data, not a feature;
#   - the property the program presets store gets a label and a range.
# Run after the helper:  cmake -DBUNDLE=<KOV3x.lv2> -DURI=<plug-in URI> -P Lv2Turtle.cmake
# Each change is checked, so a JUCE that writes other text fails the build
# instead of leaving an invalid bundle behind.
foreach(v BUNDLE URI)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "Lv2Turtle.cmake needs -D${v}=...")
  endif()
endforeach()

function(kov3x_replace file from to)
  file(READ "${BUNDLE}/${file}" text)
  string(FIND "${text}" "${from}" at)
  if(at EQUAL -1)
    string(FIND "${text}" "${to}" done)
    if(done EQUAL -1)
      message(FATAL_ERROR "${file}: expected text not found: ${from}")
    endif()
    return()  # already corrected (an earlier run on the same files)
  endif()
  string(REPLACE "${from}" "${to}" text "${text}")
  file(WRITE "${BUNDLE}/${file}" "${text}")
endfunction()

kov3x_replace(dsp.ttl "\ta lv2:InstrumentPlugin ;\n" "\ta lv2:InstrumentPlugin , doap:Project ;\n")
kov3x_replace(ui.ttl "\t\topts:interface ,\n\t\tui:noUserResize ,\n\t\tui:resize ;\n"
                     "\t\topts:interface ,\n\t\tui:resize ;\n")
kov3x_replace(ui.ttl "\t\topts:interface ,\n\t\topts:options ;\n" "\t\topts:options ;\n")

# JUCE joins the plug-in URI and its own names with ":".
set(program "<${URI}:Program>")
file(READ "${BUNDLE}/manifest.ttl" manifest)
string(FIND "${manifest}" "${program}\n\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property>" described)
if(described EQUAL -1)
  file(APPEND "${BUNDLE}/manifest.ttl"
    "${program}\n"
    "\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
    "\trdfs:label \"Program\" ;\n"
    "\trdfs:comment \"The number of the program a preset chooses.\" ;\n"
    "\trdfs:range xsd:int .\n")
endif()
