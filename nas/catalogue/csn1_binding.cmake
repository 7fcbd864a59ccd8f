# The CSN.1 structure family of the catalogue: its tables (data/*.csn1), the
# id table that csn1c.py writes from the grammars, and the sources that
# csn1_binding.py generates beside the catalogue (one per table). Sets
# NAS_CSN1_TABLES (passed with the catalogue's tables), NAS_CSN1_OUTPUTS and
# NAS_CSN1_DEPENDS; csn1_binding.py itself is among the generator modules.
set(_csn1gen ${CMAKE_CURRENT_LIST_DIR}/../csn1gen)
file(GLOB _csn1_grammars CONFIGURE_DEPENDS ${_csn1gen}/grammars/*.csng)
list(SORT _csn1_grammars)
file(GLOB _csn1_tables CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/data/*.csn1)
list(SORT _csn1_tables)
set(_csn1_ids ${CMAKE_CURRENT_BINARY_DIR}/gen/csn1.ids)
add_custom_command(
  OUTPUT ${_csn1_ids}
  COMMAND Python3::Interpreter ${_csn1gen}/csn1c.py --ids ${_csn1_ids} ${_csn1_grammars}
  DEPENDS ${_csn1gen}/csn1c.py ${_csn1_grammars}
  COMMENT "Listing the field ids of the CSN.1 grammars"
  VERBATIM)
set(NAS_CSN1_TABLES ${_csn1_tables} ${_csn1_ids})
set(NAS_CSN1_OUTPUTS ${CMAKE_CURRENT_BINARY_DIR}/gen/nas/catalogue/csn1_structures.h
                     ${CMAKE_CURRENT_BINARY_DIR}/gen/nas/catalogue/csn1_records.h
                     ${CMAKE_CURRENT_BINARY_DIR}/gen/csn1_index.cpp)
foreach(_t IN LISTS _csn1_tables)
  get_filename_component(_b ${_t} NAME_WE)
  list(APPEND NAS_CSN1_OUTPUTS ${CMAKE_CURRENT_BINARY_DIR}/gen/csn1_${_b}.cpp)
endforeach()
set(NAS_CSN1_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../core/ie/include/nas/ie/count.h)
