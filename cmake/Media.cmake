# The media compiled into the plug-in: impulse responses, photographs of the spaces and the
# background artwork. JUCE's resource compiler names each by its file name ("Shallow_Cave.png"
# becomes BinaryData::Shallow_Cave_png), which is how the code finds them.
set(TARNHOLLOW_IMPULSE_DIR "${CMAKE_SOURCE_DIR}/resources/impulses" CACHE PATH "Folder of the 30 impulse responses")
file(GLOB TARNHOLLOW_IMPULSES CONFIGURE_DEPENDS "${TARNHOLLOW_IMPULSE_DIR}/*.wav")
file(GLOB TARNHOLLOW_PHOTOS   CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/resources/photos/*.png")
file(GLOB TARNHOLLOW_ARTWORK  CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/resources/artwork/*.png")
list(SORT TARNHOLLOW_IMPULSES)
list(SORT TARNHOLLOW_PHOTOS)

set(TARNHOLLOW_MEDIA ${TARNHOLLOW_IMPULSES} ${TARNHOLLOW_PHOTOS} ${TARNHOLLOW_ARTWORK})

juce_add_binary_data(TarnhollowMedia SOURCES ${TARNHOLLOW_MEDIA})
set_target_properties(TarnhollowMedia PROPERTIES POSITION_INDEPENDENT_CODE ON)

# JUCE's rule regenerates the data only when the list of files changes; make an edited medium
# rebuild it as well.
add_custom_command(
    OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_TarnhollowMedia/JuceLibraryCode/BinaryData1.cpp"
    APPEND DEPENDS ${TARNHOLLOW_MEDIA})
