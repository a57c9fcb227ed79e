# The service's base address is what every request and picture address is made under: it must
# be an http:// or https:// address that ends in "/". Without the final "/" a request resolves
# beside the last path step while a picture address is glued under it, so the two part ways.
#
# Also runs as a script: cmake -DSERVICE_BASE_ADDRESS=... -P cmake/ServiceAddress.cmake
function(check_service_base_address address)
    if(NOT address MATCHES "^https?://[^/?# ]+(/[^?# ]*)?/$")
        message(FATAL_ERROR
            "SERVICE_BASE_ADDRESS must be an http:// or https:// address with a host, without a "
            "query or fragment, that ends in '/' (for example http://127.0.0.1:8601/ or "
            "https://plants.example.com/api/): \"${address}\" is not.")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    check_service_base_address("${SERVICE_BASE_ADDRESS}")
endif()
