# vitrine_embed_version(target ...): embeds version information in an
# executable. Filled in with the version reader.
function(vitrine_embed_version target)
endfunction()
